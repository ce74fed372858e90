// Hostile arguments for every verb of the command-line host, run as a program on real stand-ins
// for the devices: folder printers, a file for LPT1 and a pseudo-terminal for COM1. Each row
// states the exit status and what reaches each device; every device a row does not name must
// stay untouched.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "adapters/store/ArmazemIni.h"
#include "barcode/CodificaBarras.h"
#include "tests/fakes/Processo.h"
#include "twin/virtual/LeitorPty.h"

namespace quorvelt {
namespace {

namespace fs = std::filesystem;
using fakes::DirTemp;
using fakes::LeArquivo;

// The longest single argument Linux passes, its terminating NUL included.
const std::string k128 = std::string(128 * 1024 - 1, 'x');
// Every control character an argument can carry (NUL ends it).
const std::string kControles = [] {
  std::string s;
  for (char c = 1; c < 0x20; ++c) s += c;
  return s + '\x7f';
}();
// A stray lead byte, a lone continuation byte, an overlong "/", a surrogate, a cut sequence.
const std::string kInvalido = "\xff\xc0\xaf\xed\xa0\x80\x80\xe2\x82";

// What one run left behind.
struct Visto {
  fakes::Saida s;
  std::map<std::string, std::string> aparelho;  // device -> bytes received
  std::map<std::string, std::string> docs;      // printer -> its one document ("" when none)
  std::string dir;
  std::string Le(const std::string& chave) const {  // "Secao/Chave" of the store afterwards
    ArmazemIni a(dir + "/q.ini");
    const auto barra = chave.find('/');
    return a.Le(chave.substr(0, barra), chave.substr(barra + 1), "(ausente)");
  }
};

const char* const kImpressoras[] = {"Etiquetas", "ImpCheque", "ImpChq", "Laser"};

struct Caso {
  std::string nome;
  std::vector<std::pair<std::string, std::string>> chaves;  // "Secao/Chave", value
  std::vector<std::string> args;
  int status;
  std::set<std::string> chega;  // devices that receive something: COM1, LPT1 or a printer
  std::function<void(const Visto&)> confere = [](const Visto&) {};
};
void PrintTo(const Caso& c, std::ostream* o) {
  *o << c.nome;
}

// Splits a raw stream into its CR LF lines; a stream not ending in CR LF fails the test.
std::vector<std::string> Linhas(const std::string& bytes) {
  std::vector<std::string> r;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto fim = bytes.find("\r\n", i);
    if (fim == std::string::npos) {
      ADD_FAILURE() << "stream does not end in CR LF";
      break;
    }
    r.push_back(bytes.substr(i, fim - i));
    i = fim + 2;
  }
  return r;
}

std::size_t Controles(const std::string& bytes) {
  return static_cast<std::size_t>(std::count_if(bytes.begin(), bytes.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  }));
}

bool Comeca(const std::string& s, const std::string& inicio) {
  return s.compare(0, inicio.size(), inicio) == 0;
}
bool Termina(const std::string& s, const std::string& fim) {
  return s.size() >= fim.size() && s.compare(s.size() - fim.size(), fim.size(), fim) == 0;
}

// A tip slip on the serial printer: 17 lines of printable text; `n` slips and the feed.
void ConfereSlips(const std::string& bytes, std::size_t n) {
  const auto l = Linhas(bytes);
  ASSERT_EQ(l.size(), 17 * n + 10) << bytes.substr(0, 400);
  for (const auto& linha : l) EXPECT_EQ(Controles(linha), 0u) << linha;
  for (std::size_t i = 0; i < n; ++i) {
    EXPECT_EQ(l[17 * i].size(), 40u);
    EXPECT_EQ(l[17 * i + 1].size(), 40u);
  }
  for (std::size_t i = 17 * n; i < l.size(); ++i) EXPECT_EQ(l[i], "");
}

// The check stream's own commands: ESC @, ESC 3 (twice), ESC !, ESC C, ESC c 0, one form feed.
void ConfereCheque(const std::string& bytes) {
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\x1b'), 6) << bytes;
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\f'), 1);
  EXPECT_TRUE(Termina(bytes, "\f"));
}

// The line of a raw stream (or of the LPT1 records) that starts with `inicio`.
std::string LinhaQueComeca(const std::string& bytes, const std::string& inicio) {
  for (const auto& l : Linhas(bytes))
    if (Comeca(l, inicio)) return l;
  return "(nenhuma)";
}

std::string TextoDoPdf(const std::string& pdf) {
  const auto s = fakes::Roda({"/usr/bin/pdftotext", "-raw", pdf, "-"});
  return s.out;
}

class Hostil : public testing::TestWithParam<Caso> {};

TEST_P(Hostil, ResultadoEOQueChegaAosAparelhos) {
  const Caso& c = GetParam();
  DirTemp dir;
  LeitorPty com1(OpcoesLeitorPty().Cru());
  ASSERT_FALSE(com1.Caminho().empty()) << "openpty";
  const std::string imp = dir / "impressoras";
  for (const char* nome : kImpressoras) fs::create_directories(imp + "/" + nome);
  fakes::GravaArquivo(imp + "/Etiquetas/raw", "");
  fakes::GravaArquivo(imp + "/ImpCheque/raw", "");
  fakes::GravaArquivo(imp + "/default", "Etiquetas\n");
  fakes::GravaArquivo(dir / "lpt1", "");
  fakes::GravaArquivo(dir / "arquivo", "um arquivo comum\n");
  {
    ArmazemIni a(dir / "q.ini");
    std::vector<std::pair<std::string, std::string>> chaves{
        {"Salao/FlaCaixinha", "S"},    {"Sistema/Impressoras", imp},
        {"Portas/LPT1", dir / "lpt1"}, {"Portas/COM1", com1.Caminho()},
        {"Salao/Serial", "1"},         {"Impressora/Comm", "115200,n,8,1"},
        {"Impressora/Caixinha", "0"},  {"Impressora/Cheque", "0"},
        {"ImpCart/Tipo", "0"}};
    chaves.insert(chaves.end(), c.chaves.begin(), c.chaves.end());
    for (auto [chave, valor] : chaves) {
      // "@" stands for the row's own directory, which the table cannot know.
      if (valor.rfind("@/", 0) == 0) valor = dir.path() + valor.substr(1);
      if (chave == "Impressoras/default") {
        fakes::GravaArquivo(imp + "/default", valor + "\n");
        continue;
      }
      const auto barra = chave.find('/');
      a.Grava(chave.substr(0, barra), chave.substr(barra + 1), valor);
    }
  }
  std::vector<std::string> args = c.args;
  for (auto& a : args)
    if (a.rfind("@/", 0) == 0) a = dir.path() + a.substr(1);

  Visto v;
  v.dir = dir.path();
  v.s = fakes::Modprint(args, {{"QUORVELT_CONFIG", dir / "q.ini"},
                               {"DISPLAY", ""},
                               {"WAYLAND_DISPLAY", ""},
                               {"QT_QPA_PLATFORM", ""},
                               {"LC_ALL", "C"},
                               {"LANG", "C"}});
  v.aparelho["COM1"] = com1.Para();
  v.aparelho["LPT1"] = LeArquivo(dir / "lpt1");
  for (const char* nome : kImpressoras) {
    // A printer's folder holds its markers and at most one whole document: nothing half
    // written, no temporary file left behind.
    std::vector<std::string> arquivos;
    for (const auto& e : fs::directory_iterator(imp + "/" + nome)) {
      const std::string f = e.path().filename().string();
      if (f != "raw" && !Termina(f, ".lock")) arquivos.push_back(f);
    }
    ASSERT_LE(arquivos.size(), 1u) << nome;
    if (arquivos.empty()) continue;
    EXPECT_TRUE(arquivos[0] == "0001.prn" || arquivos[0] == "0001.pdf") << arquivos[0];
    v.aparelho[nome] = LeArquivo(imp + "/" + nome + "/" + arquivos[0]);
    v.docs[nome] = imp + "/" + nome + "/" + arquivos[0];
  }

  EXPECT_EQ(v.s.status, c.status) << v.s.err.substr(0, 2000);
  EXPECT_EQ(v.s.err.find("Sanitizer"), std::string::npos) << v.s.err.substr(0, 4000);
  for (const auto& [aparelho, bytes] : v.aparelho) {
    if (c.chega.count(aparelho))
      EXPECT_FALSE(bytes.empty()) << aparelho << " received nothing";
    else
      EXPECT_EQ(bytes, "") << aparelho << " must receive nothing";
  }
  // No control character of a host text reaches the operator's terminal: stderr holds only
  // line ends and tabs, and no C1 control (C2 80..C2 9F).
  EXPECT_EQ(std::count_if(
                v.s.err.begin(), v.s.err.end(),
                [](char ch) { return Controles(std::string(1, ch)) && ch != '\n' && ch != '\t'; }),
            0)
      << v.s.err.substr(0, 2000);
  for (std::size_t i = v.s.err.find('\xC2'); i != std::string::npos && i + 1 < v.s.err.size();
       i = v.s.err.find('\xC2', i + 1)) {
    const auto b = static_cast<unsigned char>(v.s.err[i + 1]);
    EXPECT_FALSE(b >= 0x80 && b <= 0x9F) << v.s.err.substr(0, 2000);
  }
  c.confere(v);
}

std::vector<Caso> Casos() {
  std::vector<Caso> r;

  // --- caixinha: the serial slip printer (type 0) and the Epson "ImpCheque" (type 1).
  r.push_back({"CaixinhaVazia", {}, {"caixinha", "", "", "", ""}, 0, {"COM1"}, [](const Visto& v) {
                 ConfereSlips(v.aparelho.at("COM1"), 1);
                 const auto l = Linhas(v.aparelho.at("COM1"));
                 EXPECT_EQ(l[0], std::string(40, ' '));
                 EXPECT_TRUE(Termina(l[1], "R$ 0.00")) << l[1];
                 EXPECT_EQ(l[5], " e sua equipe agradecem o seu ");
               }});
  r.push_back(
      {"CaixinhaControles",
       {},
       {"caixinha", "Sal" + kControles + "ao", kControles + "7", "5", "\x1b@Ana" + kControles},
       0,
       {"COM1"},
       [](const Visto& v) {
         ConfereSlips(v.aparelho.at("COM1"), 1);
         const auto l = Linhas(v.aparelho.at("COM1"));
         EXPECT_TRUE(Comeca(l[0], "Salao ") && Termina(l[0], " 7")) << l[0];
         EXPECT_TRUE(Termina(l[1], "R$ 5.00")) << l[1];
         EXPECT_EQ(l[5], "@Ana e sua equipe agradecem o seu ");
       }});
  // An amount with control characters is no number: that slip is left out, with the text
  // quoted on stderr without its controls; the batch still ends with its feed.
  r.push_back({"CaixinhaValorComControles",
               {},
               {"caixinha", "Salao", "7", "5" + kControles, "Ana"},
               1,
               {},
               [](const Visto& v) {
                 // The batch, its one slip refused, sends nothing: not even the feed.
                 // Each control shows as "?", and the quote stops at 30 characters.
                 EXPECT_NE(
                     v.s.err.find("O valor \"5" + std::string(29, '?') + "...\" não é um número"),
                     std::string::npos)
                     << v.s.err;
               }});
  r.push_back({"CaixinhaUtf8Invalido",
               {},
               {"caixinha", "Bela" + kInvalido, "\xc3", "5", "Ana\xe2\x82"},
               0,
               {"COM1"},
               [](const Visto& v) {
                 ConfereSlips(v.aparelho.at("COM1"), 1);
                 const auto l = Linhas(v.aparelho.at("COM1"));
                 // Each stray byte is one "?" on the wire, and counts as one character.
                 EXPECT_EQ(l[0], "Bela?????????" + std::string(26, ' ') + "?");
                 EXPECT_EQ(l[5], "Ana?? e sua equipe agradecem o seu ");
               }});
  // A slip whose header cannot fit is left out whole; the rest of the batch still prints.
  r.push_back(
      {"CaixinhaNome128KiB",
       {},
       {"caixinha", "Bela", "1", "5", "Ana", k128, "2", "5", "Bia", "Bela", "3", "7", "Cid"},
       1,
       {"COM1"},
       [](const Visto& v) {
         ConfereSlips(v.aparelho.at("COM1"), 2);
         const auto l = Linhas(v.aparelho.at("COM1"));
         EXPECT_TRUE(Termina(l[0], " 1") && Termina(l[17], " 3")) << l[17];
         EXPECT_EQ(v.aparelho.at("COM1").find("Bia"), std::string::npos);
       }});
  // The professional's name is never cut: all 128 KiB are on the slip.
  r.push_back({"CaixinhaProf128KiBNoEpson",
               {{"Impressora/Caixinha", "1"}},
               {"caixinha", "Bela", "1", "5", k128},
               0,
               {"ImpCheque"},
               [](const Visto& v) {
                 const auto l = Linhas(v.aparelho.at("ImpCheque"));
                 ASSERT_EQ(l.size(), 22u + 10);
                 EXPECT_EQ(l[5], k128 + " e sua equipe agradecem o seu ");
                 EXPECT_EQ(l[0].size(), 36u);
               }});
  // Amounts are read as far as they are a number: "1e400" is 1, "NaN" and "-0" are 0.
  r.push_back(
      {"CaixinhaValoresEstranhos",
       {},
       {"caixinha", "A", "1", "1e400", "Ana", "B", "2", "NaN", "Ana", "C", "3", "-0", "Ana"},
       1,
       {"COM1"},
       [](const Visto& v) {
         // "1e400" and "NaN" say more than a number: their slips are left out; "-0" is zero.
         ConfereSlips(v.aparelho.at("COM1"), 1);
         const auto l = Linhas(v.aparelho.at("COM1"));
         ASSERT_GE(l.size(), 2u);
         EXPECT_TRUE(Comeca(l[0], "C ")) << l[0];
         EXPECT_TRUE(Termina(l[1], " R$ 0.00")) << l[1];
         EXPECT_NE(v.s.err.find("(caixinha 1) devolveu False: O valor \"1e400\""),
                   std::string::npos)
             << v.s.err;
         EXPECT_NE(v.s.err.find("(caixinha 2) devolveu False: O valor \"NaN\""), std::string::npos)
             << v.s.err;
       }});
  // An amount too wide for the date line leaves its slip out; the feed still ends the batch.
  r.push_back(
      {"CaixinhaValorLargoDemais",
       {{"Impressora/Caixinha", "1"}},
       {"caixinha", "A", "1", "99999999999.995", "Ana", "B", "2", std::string(400, '9'), "Ana"},
       1,
       {},
       [](const Visto& v) {
         // Both slips refused: no document at all, and the batch's end says why.
         EXPECT_EQ(v.aparelho.count("ImpCheque"), 0u);
         EXPECT_NE(v.s.err.find("Nenhuma caixinha no lote: nada foi impresso"), std::string::npos)
             << v.s.err;
       }});

  // --- cheque: the serial check printer (type 0) and the page printer "ImpChq" (type 1).
  // Texts whose numeric prefix says less than they do: no check of R$ 1,00 for "1e400" nor of
  // R$ 0,00 for "NaN"; the operator is never asked for a leaf.
  for (const char* ilegivel : {"1e400", "NaN"}) {
    r.push_back({std::string("ChequeValor") + (ilegivel[0] == '1' ? "1e400" : "ZeroNaN"),
                 {},
                 {"cheque", ilegivel, "", "1", "Ana"},
                 1,
                 {},
                 [ilegivel](const Visto& v) {
                   EXPECT_NE(v.s.err.find("O valor \"" + std::string(ilegivel) +
                                          "\" não é um número (o separador decimal é o ponto"),
                             std::string::npos)
                       << v.s.err;
                   EXPECT_EQ(v.s.err.find("Coloque o cheque"), std::string::npos) << v.s.err;
                 }});
  }
  r.push_back({"ChequeValorZeroMenosZero",
               {},
               {"cheque", "-0", "", "1", "Ana"},
               0,
               {"COM1"},
               [](const Visto& v) {
                 const std::string& b = v.aparelho.at("COM1");
                 ConfereCheque(b);
                 EXPECT_NE(b.find("(0,00)"), std::string::npos) << b;
                 EXPECT_EQ(b.find("(-"), std::string::npos) << b;
               }});
  // Amounts that cannot be written in words: refused before anything reaches the printer.
  for (const auto& [nome, valor, numero] :
       {std::tuple{"ChequeValorArredondaParaCemBilhoes", std::string("99999999999.995"), "30002"},
        std::tuple{"ChequeValor400Noves", std::string(400, '9'), "30002"},
        std::tuple{"ChequeValorNegativoMinimo", std::string("-0.0001"), "30001"},
        std::tuple{"ChequeValor128KiB", std::string(128 * 1024 - 1, '9'), "30002"}}) {
    const std::string num = numero;
    for (const char* tipo : {"0", "1"}) {
      r.push_back({std::string(nome) + (tipo[0] == '0' ? "Serial" : "Pagina"),
                   {{"Impressora/Cheque", tipo}},
                   {"cheque", valor, "20250101", "1", "Ana"},
                   1,
                   {},
                   [num](const Visto& v) {
                     EXPECT_NE(v.s.err.find(":00000" + num), std::string::npos) << v.s.err;
                     // The operator was not asked for a check that would not be printed.
                     EXPECT_EQ(v.s.err.find("Coloque o cheque"), std::string::npos);
                   }});
    }
  }
  // The payee loses its control characters: ESC from the host never reaches the printer.
  r.push_back({"ChequeFavorecidoControles",
               {},
               {"cheque", "12.5", "", "1",
                "\x1b@Ana" + kControles +
                    "\x1b"
                    "E"},
               0,
               {"COM1"},
               [](const Visto& v) {
                 const std::string& b = v.aparelho.at("COM1");
                 ConfereCheque(b);
                 EXPECT_NE(b.find("\n\n@AnaE\n\n"), std::string::npos) << b;
               }});
  r.push_back({"ChequeFavorecidoUtf8Invalido",
               {},
               {"cheque", "12.5", "", "1", "Ana" + kInvalido},
               0,
               {"COM1"},
               [](const Visto& v) {
                 const std::string& b = v.aparelho.at("COM1");
                 ConfereCheque(b);
                 EXPECT_NE(b.find("\n\nAna?????????\n\n"), std::string::npos) << b;
               }});
  r.push_back({"ChequeFavorecido128KiB",
               {},
               {"cheque", "12.5", "", "1", k128},
               0,
               {"COM1"},
               [](const Visto& v) {
                 const std::string& b = v.aparelho.at("COM1");
                 ConfereCheque(b);
                 EXPECT_NE(b.find("\n\n" + k128 + "\n\n"), std::string::npos);
               }});
  // Good-for dates on the page: the date's fields are read as numbers and a month past 12
  // rolls into the next year; a text that is no date refuses the whole check.
  for (const auto& [nome, data, bomPara] :
       {std::tuple{"ChequeData7Digitos", "2025013", "BOM P/: 03/01/25"},
        std::tuple{"ChequeDataMes13", "20251301", "BOM P/: 01/01/26"}}) {
    const std::string esperado = bomPara;
    r.push_back({nome,
                 {{"Impressora/Cheque", "1"}},
                 {"cheque", "12.5", data, "7", "Ana"},
                 0,
                 {"ImpChq"},
                 [esperado](const Visto& v) {
                   EXPECT_NE(TextoDoPdf(v.docs.at("ImpChq")).find(esperado), std::string::npos);
                 }});
  }
  for (const auto& [nome, data] :
       {std::pair{"ChequeDataLetras", "abcdefgh"}, std::pair{"ChequeDataVazia", ""},
        std::pair{"ChequeDataControles", "\x1b[2J\x01\x02\x03\x04"}}) {
    r.push_back({nome,
                 {{"Impressora/Cheque", "1"}},
                 {"cheque", "12.5", data, "7", "Ana"},
                 1,
                 {},
                 [](const Visto& v) {
                   EXPECT_NE(v.s.err.find(":0000030003"), std::string::npos) << v.s.err;
                   EXPECT_EQ(v.s.err.find("Coloque o cheque"), std::string::npos);
                 }});
  }
  // The check number is only shown to the operator, without its control characters: no line
  // break or tab of its own.
  r.push_back(
      {"ChequeNumeroControlesNoAviso",
       {{"Impressora/Cheque", "1"}},
       {"cheque", "12.5", "20250101", "\x1b[2J7" + kControles, "Ana"},
       0,
       {"ImpChq"},
       [](const Visto& v) {
         EXPECT_NE(v.s.err.find("Coloque o cheque numero [[2J7] impressora"), std::string::npos)
             << v.s.err;
       }});

  // C1 controls and a line break of its own in the number: the prompt stays one line.
  r.push_back(
      {"ChequeNumeroC1NoAviso",
       {{"Impressora/Cheque", "1"}},
       {"cheque", "12.5", "20250101", "7\xC2\x85\xC2\x9B\n8", "Ana"},
       0,
       {"ImpChq"},
       [](const Visto& v) {
         EXPECT_NE(v.s.err.find("Coloque o cheque numero [78] impressora"), std::string::npos)
             << v.s.err;
       }});

  // --- carteirinha: PPLB on the current raw printer, PPLA on LPT1, bars on a page.
  r.push_back({"CarteirinhaPplbControlesEAspas",
               {},
               {"carteirinha", " 1\"2\\3" + kControles + " ",
                "\x1b"
                "A\r\nN\"a\\" +
                    kControles},
               0,
               {"Etiquetas"},
               [](const Visto& v) {
                 const std::string& b = v.aparelho.at("Etiquetas");
                 const auto l = Linhas(b);
                 ASSERT_EQ(l.size(), 15u);  // 13 lines, two of which are a CR LF of their own
                 for (const auto& linha : l) EXPECT_EQ(Controles(linha), 0u) << linha;
                 EXPECT_EQ(LinhaQueComeca(b, "A122"), "A122,203,0,4,1,1,N,\"ANa\"");
                 EXPECT_EQ(LinhaQueComeca(b, "B304"), "B304,260,0,2,3,9,82,B,\"123\"");
               }});
  r.push_back({"CarteirinhaPplbModelo2Nome128KiB",
               {{"ImpCart/Tipo", "1"}},
               {"carteirinha", "", k128},
               0,
               {"Etiquetas"},
               [](const Visto& v) {
                 const std::string& b = v.aparelho.at("Etiquetas");
                 EXPECT_EQ(LinhaQueComeca(b, "A122"), "A122,263,0,4,1,1,N,\"" + k128 + "\"");
                 EXPECT_EQ(LinhaQueComeca(b, "B304"), "B304,320,0,2,3,9,82,B,\"\"");
               }});
  r.push_back({"CarteirinhaPpla",
               {{"ImpCart/Tipo", "2"}},
               {"carteirinha",
                "\x02"
                "12\r\n" +
                    kInvalido,
                "\x02L\r\nAna" + kControles},
               0,
               {"LPT1"},
               [](const Visto& v) {
                 EXPECT_EQ(v.aparelho.at("LPT1"),
                           "\x02KI7\x01\r\n\x02L\r\nD11\r\n190000300950030LAna\r\n"
                           "1D530000015009512?????????\r\nE\r\n");
               }});
  // The C1 controls the code page leaves empty would go out as the bytes 0x81, 0x8D, 0x8F,
  // 0x90 and 0x9D; none reaches the label printer.
  r.push_back({"CarteirinhaPplaC1",
               {{"ImpCart/Tipo", "2"}},
               {"carteirinha",
                "1\xC2\x81"
                "2",
                "A\xC2\x8D\xC2\x8F"
                "na\xC2\x90\xC2\x9D\xC2\x85"},
               0,
               {"LPT1"},
               [](const Visto& v) {
                 EXPECT_EQ(v.aparelho.at("LPT1"),
                           "\x02KI7\x01\r\n\x02L\r\nD11\r\n190000300950030Ana\r\n"
                           "1D530000015009512\r\nE\r\n");
               }});
  // A code whose bars cannot fit the page: nothing is printed, no document is left behind.
  r.push_back({"CarteirinhaLaserCodigo128KiB",
               {{"ImpCart/Tipo", "3"}, {"Impressoras/default", "Laser"}},
               {"carteirinha", std::string(128 * 1024 - 1, '7'), "Ana"},
               1,
               {}});
  r.push_back({"CarteirinhaLaserVazia",
               {{"ImpCart/Tipo", "3"}, {"Impressoras/default", "Laser"}},
               {"carteirinha", "", ""},
               0,
               {"Laser"},
               [](const Visto& v) { EXPECT_TRUE(Comeca(v.aparelho.at("Laser"), "%PDF")); }});

  // --- extenso and barras: the answer is on standard output, no device is touched.
  // Only the texts that are wholly a number have a line; blanks anywhere are ignored.
  r.push_back({"ExtensoValoresEstranhos",
               {},
               {"extenso", "1e400", "NaN", "-0", "", "\t\n 5", kControles + "5"},
               1,
               {},
               [](const Visto& v) {
                 EXPECT_EQ(v.s.out, "\nciNco rEais\n");
                 EXPECT_EQ(std::count(v.s.err.begin(), v.s.err.end(), '\n'), 4) << v.s.err;
               }});
  r.push_back({"ExtensoRecusados",
               {},
               {"extenso", "99999999999.995", std::string(400, '9'), "-0.0001",
                "-1\x1b[2J" + kControles, "1"},
               1,
               {},
               [](const Visto& v) {
                 EXPECT_EQ(v.s.out, "um rEal\n");
                 EXPECT_EQ(std::count(v.s.err.begin(), v.s.err.end(), '\n'), 4) << v.s.err;
                 EXPECT_NE(v.s.err.find("modprint extenso: \"-1[2J\": "), std::string::npos)
                     << v.s.err;
               }});
  r.push_back({"ExtensoValor128KiB",
               {},
               {"extenso", std::string(128 * 1024 - 1, '1')},
               1,
               {},
               [](const Visto& v) {
                 EXPECT_EQ(v.s.out, "");
                 EXPECT_NE(v.s.err.find("(erro 30002)"), std::string::npos);
               }});
  r.push_back({"BarrasEstranhos",
               {},
               {"barras", "", kInvalido, kControles, "12a"},
               1,
               {},
               [](const Visto& v) {
                 // Only the empty code has nothing but digits; the others print no line.
                 EXPECT_EQ(v.s.out, CodificaBarras("") + "\n");
                 EXPECT_EQ(std::count(v.s.err.begin(), v.s.err.end(), '\n'), 3) << v.s.err;
                 EXPECT_EQ(v.s.err.find('\x1b'), std::string::npos) << v.s.err;
               }});
  r.push_back({"Barras128KiB", {}, {"barras", k128, "1"}, 1, {}, [](const Visto& v) {
                 EXPECT_EQ(v.s.out, CodificaBarras("1") + "\n");
                 // The code is named by its start, not echoed whole.
                 EXPECT_LT(v.s.err.size(), 300u) << v.s.err.size();
                 EXPECT_NE(v.s.err.find("xxx...\": só algarismos"), std::string::npos) << v.s.err;
               }});

  // --- config: values kept as given (invalid bytes as U+FFFD), empty names refused.
  r.push_back({"ConfigValor128KiB",
               {},
               {"config", "--nova", "Salao", "Nome", k128},
               0,
               {},
               [](const Visto& v) { EXPECT_EQ(v.Le("Salao/Nome"), k128); }});
  r.push_back({"ConfigValorControles",
               {},
               {"config", "--nova", "Salao", "Nome", kControles},
               0,
               {},
               [](const Visto& v) { EXPECT_EQ(v.Le("Salao/Nome"), kControles); }});
  r.push_back({"ConfigValorUtf8Invalido",
               {},
               {"config", "--nova", "Salao", "Nome",
                "a\xff"
                "b"},
               0,
               {},
               [](const Visto& v) {
                 EXPECT_EQ(v.Le("Salao/Nome"),
                           "a\xEF\xBF\xBD"
                           "b");
               }});
  for (const auto& args : {std::vector<std::string>{"config", "", "", "v"},
                           std::vector<std::string>{"config", "Salao", ""},
                           std::vector<std::string>{"config", "", "Nome", "v"}}) {
    r.push_back({"ConfigNomeVazio" + std::to_string(r.size()), {}, args, 2, {}, [](const Visto& v) {
                   EXPECT_NE(v.s.err.find("não podem ser vazias"), std::string::npos) << v.s.err;
                   EXPECT_EQ(v.Le("/"), "(ausente)");
                 }});
  }

  // --- ativo: a store full of hostile texts; start-up falls back to each key's default.
  r.push_back({"AtivoArmazemHostil",
               {{"Impressora/Caixinha", "1e400"},
                {"Impressora/Cheque", "NaN"},
                {"ImpCart/Tipo", std::string(400, '9')},
                {"Salao/Serial", "-0"},
                {"Impressora/Comm", kControles}},
               {"ativo"},
               0,
               {},
               [](const Visto& v) {
                 EXPECT_EQ(v.s.out, "");
                 EXPECT_EQ(v.Le("Impressora/Caixinha"), "1");
                 EXPECT_EQ(v.Le("Impressora/Cheque"), "0");
                 EXPECT_EQ(v.Le("ImpCart/Tipo"), "1");
                 EXPECT_EQ(v.Le("Impressora/Comm"), kControles);
               }});
  r.push_back({"AtivoComArgumentoVazio", {}, {"ativo", ""}, 2, {}});

  // --- testar: every port mapped to a device that is not there, or line settings that
  // cannot be applied; each port's notice, no device created, nothing sent.
  r.push_back({"TestarPortasAusentes",
               {{"Portas/COM1", "@/falta1"},
                {"Portas/COM2", "@/falta2"},
                {"Portas/COM3", "@/arquivo/falta3"},
                {"Portas/COM4", "@/" + std::string(300, 'y')}},
               {"testar"},
               1,
               {},
               [](const Visto& v) {
                 for (const char* f : {"falta1", "falta2"})
                   EXPECT_FALSE(fs::exists(v.dir + "/" + f)) << f;
                 EXPECT_EQ(LeArquivo(v.dir + "/arquivo"), "um arquivo comum\n");
               }});
  r.push_back({"TestarLinhaHostil",
               {{"Impressora/Comm", "\x1b[2J9600,n,8,1"},
                {"Portas/COM2", "@/falta2"},
                {"Portas/COM3", "@/falta3"},
                {"Portas/COM4", "@/falta4"}},
               {"testar"},
               1,
               {},
               [](const Visto& v) {
                 // Each port: the box with the standard message, then the line that tells the
                 // technician what was refused, without its control characters.
                 const std::string detalhe =
                     "Valor de propriedade inválido (\"[2J9600,n,8,1\": velocidade não suportada)";
                 std::size_t avisos = 0, detalhes = 0;
                 std::istringstream linhas(v.s.err);
                 for (std::string l; std::getline(linhas, l);) {
                   avisos += l == "Valor de propriedade inválido";
                   detalhes += l.rfind("modprint testar: COM", 0) == 0 && l.ends_with(detalhe);
                 }
                 EXPECT_EQ(avisos, 4u) << v.s.err;
                 EXPECT_EQ(detalhes, 4u) << v.s.err;
               }});

  // --- impressoras: a printers folder that cannot exist.
  for (const auto& [nome, pasta] :
       {std::pair{"ImpressorasPastaSobArquivo", std::string("@/arquivo/impressoras")},
        std::pair{"ImpressorasPastaNomeLongo", "@/" + std::string(5000, 'z')},
        std::pair{"ImpressorasPastaControles", "@/" + kControles}}) {
    r.push_back(
        {nome, {{"Sistema/Impressoras", pasta}}, {"impressoras"}, 0, {}, [](const Visto& v) {
           EXPECT_EQ(v.s.out, "");
           EXPECT_NE(v.s.err.find("nenhuma impressora instalada"), std::string::npos) << v.s.err;
         }});
  }

  // --- parametros without a display: refused before the store is touched.
  for (const auto& args :
       {std::vector<std::string>{"parametros"}, std::vector<std::string>{"parametros", k128}}) {
    r.push_back(
        {"ParametrosSemTela" + std::to_string(args.size()), {}, args, 2, {}, [](const Visto& v) {
           EXPECT_EQ(v.s.out, "");
           EXPECT_EQ(v.Le("Impressora/Caixinha"), "0");
         }});
  }

  // --- demo: a directory that cannot be made, or none at all.
  r.push_back(
      {"DemoDiretorioSobArquivo", {}, {"demo", "@/arquivo/demo"}, 1, {}, [](const Visto& v) {
         EXPECT_EQ(LeArquivo(v.dir + "/arquivo"), "um arquivo comum\n");
       }});
  r.push_back({"DemoDiretorioVazio", {}, {"demo", ""}, 2, {}, [](const Visto& v) {
                 EXPECT_NE(v.s.err.find("DIR vazio"), std::string::npos);
               }});
  return r;
}

INSTANTIATE_TEST_SUITE_P(Cli, Hostil, testing::ValuesIn(Casos()),
                         [](const testing::TestParamInfo<Caso>& i) { return i.param.nome; });

}  // namespace
}  // namespace quorvelt
