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
  if (args[1] == "--pty" && args.size() == 2) {
    comPty = true;
  } else if (args[1] == "--tcp" && args.size() == 3) {
    tcp = args[2];
  } else {
    return ErroDeUso(v, "depois de PASTA: --tcp HOST:PORTA ou --pty");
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
  ImpressoraVirtual impressora(pasta, "modprint virtual", std::cout, std::cerr);
  if (!impressora.ParaAoSinal()) return kFalso;
  if (!(comPty ? impressora.AbreTerminal() : impressora.Escuta(*endereco, tcp))) return kFalso;
  return Status(impressora.Roda());
}

const Registro r{{"virtual", "PASTA --tcp HOST:PORTA | --pty",
                  "uma impressora sem aparelho: guarda e desenha o que recebe, responde ao estado",
                  "Faz as vezes de uma impressora de rede (--tcp, um endereço numérico ou\n"
                  "localhost; porta 0 escolhe uma livre) ou serial (--pty, cujo terminal é dito\n"
                  "na saída). Cada documento recebido (uma conexão, ou na serial o que chega até\n"
                  "um segundo de silêncio) é gravado em PASTA/NNNN.bin, com os seus desenhos\n"
                  "PNG ao lado, como em modprint previa. Responde aos pedidos de estado ESC/POS\n"
                  "(DLE EOT 1, 2, 3 e 4) conforme o arquivo PASTA/estado: pronta, sem-papel,\n"
                  "papel-acabando, tampa-aberta ou muda (não responde); sem o arquivo, pronta.\n"
                  "Para com SIGINT ou SIGTERM, guardando o que já recebeu.",
                  Roda}};

}  // namespace
}  // namespace quorvelt::cli
