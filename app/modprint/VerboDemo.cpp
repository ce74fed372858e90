// modprint demo [DIR]: the main job. On a bare machine (no printer, no serial hardware, no
// display) it sets up folder printers, a pseudo-terminal standing in for COM1 and a file for
// LPT1 under DIR, then prints every document through ModPrint, as two workstations of a salon.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

#include "app/modprint/Verbos.h"
#include "control/ModPrint.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "text/Utf8.h"
#include "tools/Programa.h"
#include "twin/preview/Arquivos.h"
#include "twin/virtual/LeitorPty.h"

namespace quorvelt::cli {
namespace {

namespace fs = std::filesystem;

// The demo's operator: shows each text on the console and answers it at once.
class OperadorDemo : public Operador {
 public:
  void Mensagem(const std::string& texto) override { Mostra(texto, "OK"); }
  void Exclamacao(const std::string& texto) override { Mostra(texto, "OK"); }
  bool Pergunta(const std::string& texto) override {
    Mostra(texto, "Sim");
    return true;
  }

 private:
  static void Mostra(const std::string& texto, const char* resposta) {
    std::string linha = texto;
    std::replace(linha.begin(), linha.end(), '\n', ' ');
    std::cout << "      operador: " << linha << " [" << resposta << "]\n";
  }
};

class SemDialogo : public DialogoParametros {
 public:
  void Abre() override { throw Falha(0, "O demo não abre a configuração"); }
};

// A workstation: the salon's store and printers, seen from one machine whose default printer
// is `padrao`.
struct Estacao {
  OperadorDemo operador;
  SemDialogo dialogo;
  std::shared_ptr<Plataforma> plataforma;

  explicit Estacao(Armazem& a) : plataforma(NovaPlataformaSistema(a, operador, dialogo)) {}
};

// What the documents left in the demo's folder; hidden files (a folder printer's own note of
// its highest number) are no document.
std::map<std::string, std::uintmax_t> Arquivos(const fs::path& dir) {
  std::map<std::string, std::uintmax_t> r;
  std::error_code e;
  for (auto it = fs::recursive_directory_iterator(dir, e); it != fs::recursive_directory_iterator();
       it.increment(e)) {
    if (it->path().filename().string().starts_with(".")) continue;
    if (it->is_regular_file(e)) r[fs::relative(it->path(), dir).string()] = it->file_size(e);
  }
  return r;
}

std::string Hoje(int maisDias) {
  std::time_t t = std::time(nullptr) + static_cast<std::time_t>(maisDias) * 86400;
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
  return buf;
}

class Demo {
 public:
  explicit Demo(fs::path dir) : dir_(std::move(dir)) {}

  int Roda() {
    if (!Prepara()) return kFalso;
    // Everything the COM1 stand-in receives goes to a file, as the slip printer would print it.
    std::unique_ptr<LeitorPty> com1;
    try {
      com1 = std::make_unique<LeitorPty>(
          OpcoesLeitorPty().Cru().Arquivo((dir_ / "COM1.bin").string()));
    } catch (const std::system_error&) {
      std::cerr << "demo: não foi possível criar o terminal que faz as vezes de COM1\n";
      return kFalso;
    }
    armazem_->Grava("Portas", "COM1", com1->Caminho());
    {
      std::cout << "Estação 1 (impressora padrão: Etiquetas)\n";
      Estacao balcao(*armazem_);
      com1_ = com1.get();
      Caixinhas(balcao, "0", "serial COM1");
      Caixinhas(balcao, "1", "Epson \"ImpCheque\"");
      Cheque(balcao, "0", Hoje(0), "serial COM1");
      Cheque(balcao, "1", Hoje(30), "\"ImpChq\", pré-datado");
      Cartao(balcao, "0", "PPLB (modelo1)", "000123", "Ana Maria");
      Cartao(balcao, "1", "PPLB (modelo2)", "000124", "Beatriz Souza");
      Cartao(balcao, "2", "PPLA", "000125", "Carla Dias");

      std::cout << "Estação 2 (impressora padrão: Laser)\n";
      GravaTexto(dir_ / "impressoras" / "default", "Laser\n");
      Estacao gerencia(*armazem_);
      Cartao(gerencia, "3", "Laser", "0001234567", "Débora Lima");
      com1->Para(std::chrono::milliseconds(200));
      com1_ = nullptr;
    }
    com1.reset();
    Renderiza();
    Resumo();
    return falhas_ == 0 ? kOk : kFalso;
  }

 private:
  // The folder printers and the store under DIR; false, said on stderr, when DIR cannot hold
  // them.
  bool Prepara() {
    std::error_code e;
    fs::create_directories(dir_, e);
    for (const char* velho : {"impressoras", "COM1.bin", "LPT1.bin", "quorvelt.ini"})
      fs::remove_all(dir_ / velho, e);
    const fs::path imp = fs::absolute(dir_ / "impressoras", e);
    for (const auto& [nome, bruta] : std::initializer_list<std::pair<const char*, bool>>{
             {"Etiquetas", true}, {"ImpCheque", true}, {"ImpChq", false}, {"Laser", false}}) {
      if (!e) fs::create_directories(imp / nome, e);
      if (e) {
        std::cerr << "demo: não foi possível criar a pasta " << (imp / nome).string() << " ("
                  << erro::DoArquivo(e.value()) << ")\n";
        return false;
      }
      if (bruta) GravaTexto(imp / nome / "raw", "");
    }
    GravaTexto(imp / "default", "Etiquetas\n");
    GravaTexto(dir_ / "LPT1.bin", "");
    armazem_->Grava("Sistema", "Impressoras", imp.string());
    armazem_->Grava("Portas", "LPT1", fs::absolute(dir_ / "LPT1.bin", e).string());
    armazem_->Grava("Salao", "FlaCaixinha", "S");
    armazem_->Grava("Salao", "Serial", "1");
    armazem_->Grava("Impressora", "Comm", "9600,n,8,1");
    std::cout << "Configurações em " << (dir_ / "quorvelt.ini").string() << "; impressoras em "
              << imp.string() << "\n";
    return true;
  }

  static void GravaTexto(const fs::path& p, const std::string& texto) {
    std::ofstream(p, std::ios::binary) << texto;
  }

  // Reports one document: where it landed, by what appeared or grew under DIR.
  void Anota(const std::string& documento, bool resultado,
             const std::map<std::string, std::uintmax_t>& antes) {
    if (com1_) com1_->Recebido(0, std::chrono::milliseconds(90));
    std::string onde;
    for (const auto& [nome, tam] : Arquivos(dir_)) {
      const auto it = antes.find(nome);
      if (nome == "quorvelt.ini" || nome.ends_with(".lock")) continue;
      if (it == antes.end() || it->second != tam) onde += (onde.empty() ? "" : ", ") + nome;
    }
    if (!resultado) {
      ++falhas_;
      const Erro e = UltimoErro();
      if (e.numero != 0)
        std::cerr << "demo: " << documento << ": " << e.texto << " (erro " << e.numero << ")\n";
    }
    // Padded by characters, so accented names keep the columns straight.
    const std::size_t largura = utf8::Comprimento(documento);
    std::cout << "  " << documento << std::string(largura < 44 ? 44 - largura : 1, ' ')
              << (resultado ? "True " : "False") << " -> " << (onde.empty() ? "(nada)" : onde)
              << "\n";
  }

  void Caixinhas(Estacao& e, const char* tipo, const std::string& onde) {
    armazem_->Grava("Impressora", "Caixinha", tipo);
    const auto antes = Arquivos(dir_);
    ModPrint controle = ModPrintInterno::Cria(*e.plataforma);
    bool ok = controle.mSubImpCaixinha_inicia();
    const char* vias[][4] = {{"Salão Bela Vista", "001", "15.5", "Ana"},
                             {"Salão Bela Vista", "002", "1234.56", "Márcia"},
                             {"Salão Bela Vista", "003", "20", "João Paulo"}};
    for (const auto& v : vias) ok = controle.mSubImpCaixinha_print(v[0], v[1], v[2], v[3]) && ok;
    ok = controle.mSubImpCaixinha_finaliza() && ok;
    Anota("3 caixinhas, " + onde, ok, antes);
  }

  void Cheque(Estacao& e, const char* tipo, const std::string& data, const std::string& onde) {
    armazem_->Grava("Impressora", "Cheque", tipo);
    const auto antes = Arquivos(dir_);
    ModPrint controle = ModPrintInterno::Cria(*e.plataforma);
    const bool ok = controle.mSubImprimeCheque("1234.56", data, "000042", "SALÃO BELA VISTA LTDA");
    Anota("cheque de 1234.56, " + onde, ok, antes);
  }

  void Cartao(Estacao& e, const char* tipo, const std::string& nomeTipo, const std::string& codigo,
              const std::string& nome) {
    armazem_->Grava("ImpCart", "Tipo", tipo);
    const auto antes = Arquivos(dir_);
    ModPrint controle = ModPrintInterno::Cria(*e.plataforma);
    const bool ok = controle.mSubImprimeCarteirinha(codigo, nome);
    Anota("carteirinha " + nomeTipo + " (" + codigo + ")", ok, antes);
  }

  // Every page as a picture beside its PDF, and every raw document as the device would print
  // it beside its bytes, for a person to look at. The pages' pictures are an aid, not a
  // document: on a host without pdftoppm they are left out, and said so once.
  void Renderiza() {
    if (!NoCaminho("pdftoppm")) {
      semFiguras_ = true;
      return;
    }
    for (const auto& [nome, tam] : Arquivos(dir_)) {
      if (nome.ends_with(".prn") || nome == "COM1.bin" || nome == "LPT1.bin") {
        std::ifstream f(dir_ / nome, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(f), {}};
        std::ostringstream relato;
        // The language is the device's: the serial port carries slips as text (and the check
        // printer's ESC/POS from its ESC @), LPT1 the PPLA labels, the label queue PPLB.
        std::optional<previa::Linguagem> linguagem;
        if (nome == "COM1.bin" || nome.starts_with("impressoras/ImpCheque/"))
          linguagem = previa::Linguagem::Texto;
        else if (nome == "LPT1.bin")
          linguagem = previa::Linguagem::Ppla;
        else if (nome.starts_with("impressoras/Etiquetas/"))
          linguagem = previa::Linguagem::Pplb;
        // The serial slip printer has 40 columns; the Epson "ImpCheque" 36.
        previa::Opcoes papel;
        papel.colunasTira = nome == "COM1.bin" ? 40 : 36;
        if (!previa::EscrevePrevias(bytes, previa::PngAoLado(dir_ / nome), linguagem, relato,
                                    "demo: " + nome, {}, papel))
          ++falhas_;
        continue;
      }
      if (!nome.ends_with(".pdf")) continue;
      const fs::path pdf = dir_ / nome;
      const std::string base = (pdf.parent_path() / pdf.stem()).string();
      // A card's page at 300 dots an inch, fine enough for a scanner to tell its bars apart;
      // the other pages at 100.
      const char* resolucao = nome.starts_with("impressoras/Laser/") ? "300" : "100";
      if (!RodaPrograma({"pdftoppm", "-png", "-r", resolucao, "-singlefile", pdf.string(), base})) {
        std::cerr << "demo: não foi possível converter " << nome
                  << " em PNG (pdftoppm, do pacote poppler-utils)\n";
        ++falhas_;
      }
    }
  }

  void Resumo() {
    std::cout << "\n"
              << std::left << std::setw(36) << "Arquivo" << std::setw(10) << "Tipo" << std::right
              << std::setw(10) << "Bytes"
              << "\n";
    for (const auto& [nome, tam] : Arquivos(dir_)) {
      if (nome.ends_with(".lock") || fs::path(nome).filename() == "raw" ||
          fs::path(nome).filename() == "default")
        continue;
      std::string tipo = "bruto";
      if (nome.ends_with(".pdf")) tipo = "PDF";
      if (nome.ends_with(".png")) tipo = "PNG";
      if (nome.ends_with(".ini")) tipo = "config";
      std::cout << std::left << std::setw(36) << nome << std::setw(10) << tipo << std::right
                << std::setw(10) << tam << "\n";
    }
    std::cout << "\n";
    if (semFiguras_)
      std::cout << "Páginas sem figura PNG: o pdftoppm (do pacote poppler-utils) não está "
                   "instalado.\n";
    std::cout << (falhas_ == 0 ? "Todos os documentos foram impressos." : "Houve falhas.") << "\n";
  }

  fs::path dir_;
  LeitorPty* com1_ = nullptr;
  std::unique_ptr<ArmazemArquivo> armazem_ = NovoArmazemArquivo((dir_ / "quorvelt.ini").string());
  int falhas_ = 0;
  bool semFiguras_ = false;
};

int Roda(const std::vector<std::string>& args) {
  if (args.size() > 1) return ErroDeUso(VerboChamado("demo"), "no máximo um argumento");
  // An empty DIR would be the current directory, whose "impressoras" the demo clears first.
  if (!args.empty() && args[0].empty()) return ErroDeUso(VerboChamado("demo"), "DIR vazio");
  return Demo(args.empty() ? fs::path("demo") : fs::path(args[0])).Roda();
}

const Registro r{{"demo", "[DIR]",
                  "o trabalho principal: todos os documentos em impressoras de pasta",
                  "O trabalho principal: em DIR (padrão ./demo) cria as configurações\n"
                  "(DIR/quorvelt.ini), impressoras em pasta (DIR/impressoras: ImpCheque e\n"
                  "Etiquetas brutas, ImpChq e Laser de página), um terminal no lugar de COM1\n"
                  "(gravado em DIR/COM1.bin) e o arquivo DIR/LPT1.bin, e imprime pelo ModPrint:\n"
                  "caixinhas nos dois aparelhos, um cheque em cada (um pré-datado) e uma\n"
                  "carteirinha de cada tipo. Cada PDF ganha um PNG ao lado (pelo pdftoppm, do\n"
                  "pacote poppler-utils; sem ele, as figuras ficam de fora e o demo o diz), e\n"
                  "cada documento bruto (.prn, COM1.bin, LPT1.bin) também. As configurações do\n"
                  "usuário não são tocadas. Saída 0 quando tudo foi impresso.",
                  Roda}};

}  // namespace
}  // namespace quorvelt::cli
