// modprint previa ENTRADA [SAIDA] [--linguagem L]: a raw document's pictures, read by the
// component's twin of each device language. Touches no device and no store.

#include <fstream>
#include <iostream>
#include <iterator>
#include <system_error>

#include "app/modprint/Verbos.h"
#include "twin/preview/Arquivos.h"

namespace quorvelt::cli {

namespace fs = std::filesystem;

namespace {

// A raw document larger than this is no document the component writes.
constexpr std::size_t kEntradaMaxima = 64u << 20;

int Roda(const std::vector<std::string>& args) {
  const Verbo& v = VerboChamado("previa");
  std::optional<previa::Linguagem> linguagem;
  previa::Opcoes papel;
  std::vector<std::string> nomes;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string valor;
    if (args[i] == "--colunas" || args[i].rfind("--colunas=", 0) == 0) {
      // The slip printer's width: 36 on the Epson slip, 40 on the serial slip printer.
      std::string n;
      if (args[i] == "--colunas") {
        if (i + 1 >= args.size()) return ErroDeUso(v, "falta o número depois de --colunas");
        n = args[++i];
      } else {
        n = args[i].substr(10);
      }
      if (n != "36" && n != "40")
        return ErroDeUso(v, "colunas da tira: 36 ou 40, não " + Visivel(n));
      papel.colunasTira = std::stoi(n);
      continue;
    }
    if (args[i] == "--linguagem") {
      if (i + 1 >= args.size()) return ErroDeUso(v, "falta o nome depois de --linguagem");
      valor = args[++i];
    } else if (args[i].rfind("--linguagem=", 0) == 0) {
      valor = args[i].substr(12);
    } else {
      nomes.push_back(args[i]);
      continue;
    }
    linguagem = previa::LinguagemChamada(valor);
    if (!linguagem)
      return ErroDeUso(
          v, "linguagem desconhecida: " + Visivel(valor) + " (escpos, pplb, ppla ou texto)");
  }
  if (nomes.empty()) return ErroDeUso(v, "falta ENTRADA");
  if (nomes.size() > 2) return ErroDeUso(v, "argumentos demais");
  if (nomes[0].empty()) return ErroDeUso(v, "ENTRADA vazia");
  if (nomes[0] == "-" && nomes.size() < 2)
    return ErroDeUso(v, "com a entrada padrão (-) é preciso dizer SAIDA");
  if (nomes.size() == 2 && nomes[1].empty()) return ErroDeUso(v, "SAIDA vazia");

  std::string bytes;
  {
    std::ifstream arquivo;
    std::istream* in = &std::cin;
    if (nomes[0] != "-") {
      arquivo.open(nomes[0], std::ios::binary);
      if (!arquivo) {
        std::cerr << "modprint previa: não foi possível ler " << Visivel(nomes[0]) << "\n";
        return kFalso;
      }
      in = &arquivo;
    }
    char buf[65536];
    while (in->read(buf, sizeof buf) || in->gcount() > 0) {
      bytes.append(buf, static_cast<std::size_t>(in->gcount()));
      if (bytes.size() > kEntradaMaxima) {
        std::cerr << "modprint previa: " << Visivel(nomes[0])
                  << " passa de 64 MB: não é um documento de impressora\n";
        return kFalso;
      }
    }
  }
  const fs::path saida = nomes.size() == 2 ? fs::path(nomes[1]) : previa::PngAoLado(nomes[0]);
  const auto n = previa::EscrevePrevias(bytes, saida, linguagem, std::cout, "modprint previa",
                                        nomes[0] != "-" ? fs::path(nomes[0]) : fs::path(), papel);
  if (!n) return kFalso;
  if (*n == 0) {
    std::cerr << "modprint previa: o documento não imprime nada\n";
    return kFalso;
  }
  std::cout.flush();
  return std::cout ? kOk : kFalso;
}

const Registro r{{"previa",
                  "ENTRADA [SAIDA] [--linguagem escpos|pplb|ppla|texto] [--colunas 36|40]",
                  "desenha em PNG um documento bruto (etiqueta, cheque, caixinha)",
                  "Lê um documento bruto (o .prn de uma impressora de pasta, a captura de uma\n"
                  "porta serial, o que foi escrito em LPT1, ou a entrada padrão com -) e grava\n"
                  "um PNG por pedaço de papel: etiqueta impressa (P do PPLB, E do PPLA), tira,\n"
                  "folha de cheque (ejetada no avanço de página) ou recibo (até o corte). Diga a\n"
                  "linguagem com --linguagem, conforme o aparelho a que o documento ia; sem ela\n"
                  "os bytes decidem (PPLA abre com STX, ESC/POS com um dos seus comandos, PPLB\n"
                  "são linhas dos seus comandos, o resto é texto). --colunas dá a largura da\n"
                  "tira (36, a da Epson, ou 40). Sem SAIDA os arquivos ficam ao lado de ENTRADA\n"
                  "(0001.prn dá 0001.png, 0001-2.png, ...); cada um é gravado num arquivo novo\n"
                  "que toma o nome de uma vez (um link ou FIFO no lugar não é aberto), nunca\n"
                  "sobre o próprio documento, e desenhos de um documento antigo mais longo com o\n"
                  "mesmo nome são apagados. Cada comando não desenhado é dito uma vez na saída\n"
                  "de erros com a sua posição, sem parar o desenho; o que passa do papel é dito\n"
                  "com a linha e a coluna. Saída 0 quando algum desenho foi gravado.",
                  Roda}};

}  // namespace
}  // namespace quorvelt::cli
