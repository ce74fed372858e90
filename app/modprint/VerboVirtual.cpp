// modprint virtual PASTA --tcp HOST:PORTA | --pty: a printer with no device, for technicians
// and tests (twin/virtual/ImpressoraVirtual.h).

#include <iostream>
#include <system_error>

#include "app/modprint/Verbos.h"
#include "twin/virtual/ImpressoraVirtual.h"

namespace quorvelt::cli {

namespace fs = std::filesystem;

namespace {

int Roda(const std::vector<std::string>& args) {
  const Verbo& v = VerboChamado("virtual");
  if (args.size() < 2) return ErroDeUso(v, "falta PASTA e --tcp HOST:PORTA ou --pty");
  const fs::path pasta = args[0];
  if (args[0].empty()) return ErroDeUso(v, "PASTA vazia");
  bool comPty = false;
  std::string tcp;
  std::size_t i = 1;
  if (args[1] == "--pty") {
    comPty = true;
    i = 2;
  } else if (args[1] == "--tcp" && args.size() >= 3) {
    tcp = args[2];
    i = 3;
  } else {
    return ErroDeUso(v, "depois de PASTA: --tcp HOST:PORTA ou --pty");
  }
  LimitesVirtual limites;
  std::optional<previa::Linguagem> linguagem;
  for (; i < args.size(); i += 2) {
    const std::string& opcao = args[i];
    if ((opcao != "--conexoes" && opcao != "--ocioso" && opcao != "--linguagem") ||
        i + 1 >= args.size())
      return ErroDeUso(v, "opção desconhecida: " + Visivel(opcao));
    const std::string& valor = args[i + 1];
    if (opcao == "--linguagem") {
      linguagem = previa::LinguagemChamada(valor);
      if (!linguagem)
        return ErroDeUso(
            v, "linguagem desconhecida: " + Visivel(valor) + " (escpos, pplb, ppla ou texto)");
      continue;
    }
    if (valor.empty() || valor.size() > 5 ||
        valor.find_first_not_of("0123456789") != std::string::npos || std::stoi(valor) < 1)
      return ErroDeUso(v, opcao + " pede um número de 1 a 99999: " + Visivel(valor));
    if (opcao == "--conexoes") {
      limites.conexoes = static_cast<std::size_t>(std::stoi(valor));
    } else {
      limites.ocioso = std::chrono::seconds(std::stoi(valor));
    }
  }
  std::optional<EnderecoTcp> endereco;
  if (!comPty) {
    endereco = EnderecoTcp::Le(tcp);
    if (!endereco)
      return ErroDeUso(v, "endereço inválido: " + Visivel(tcp) +
                              " (um endereço numérico ou localhost, e a porta)");
  }
  std::error_code e;
  fs::create_directories(pasta, e);
  if (!fs::is_directory(pasta, e)) {
    std::cerr << "modprint virtual: não foi possível criar a pasta " << Visivel(pasta.string())
              << "\n";
    return kFalso;
  }
  ImpressoraVirtual impressora(pasta, "modprint virtual", std::cout, std::cerr, limites);
  if (linguagem) impressora.LeComo(*linguagem);
  if (!impressora.ParaAoSinal()) return kFalso;
  if (!(comPty ? impressora.AbreTerminal() : impressora.Escuta(*endereco, tcp))) return kFalso;
  return Status(impressora.Roda());
}

const Registro r{{"virtual",
                  "PASTA --tcp HOST:PORTA | --pty [--conexoes N] [--ocioso S] [--linguagem L]",
                  "uma impressora sem aparelho: guarda e desenha o que recebe, responde ao estado",
                  "Faz as vezes de uma impressora de rede (--tcp, um endereço numérico ou\n"
                  "localhost; porta 0 escolhe uma livre) ou serial (--pty, cujo terminal é dito\n"
                  "na saída). Cada documento recebido (uma conexão, ou na serial o que chega até\n"
                  "um segundo de silêncio) é gravado em PASTA/NNNN.bin, com os seus desenhos\n"
                  "PNG ao lado, como em modprint previa. Responde aos pedidos de estado ESC/POS\n"
                  "(DLE EOT 1, 2, 3 e 4) conforme o arquivo PASTA/estado: pronta, sem-papel,\n"
                  "papel-acabando, tampa-aberta ou muda (não responde); sem o arquivo, pronta.\n"
                  "Atende várias conexões ao mesmo tempo, até N (--conexoes, 64 sem a opção;\n"
                  "cheio, fecha a que está há mais tempo sem mandar nada); uma conexão que não\n"
                  "manda nada por S segundos (--ocioso, 10 sem a opção) termina, e o que mandou\n"
                  "é um documento. Um documento vai até 64 MB, os que ainda chegam juntos até\n"
                  "256 MB, e a pasta guarda 64 MB livres no disco: o que passa não é guardado,\n"
                  "e o motivo é dito. Um documento PDF ou PostScript é desenhado página a\n"
                  "página (pdftoppm, gs) ou recusado com o motivo. Escutar fora de 127.0.0.1\n"
                  "é avisado. --linguagem (escpos, pplb, ppla ou texto) lê cada documento na\n"
                  "linguagem do aparelho que ela faz as vezes; sem a opção, os bytes dizem.\n"
                  "Para com SIGINT ou SIGTERM, guardando o que já recebeu.",
                  Roda}};

}  // namespace
}  // namespace quorvelt::cli
