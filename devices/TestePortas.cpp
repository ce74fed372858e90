#include "devices/TestePortas.h"

#include "devices/EnviaSerial.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "text/Utf8.h"

namespace quorvelt {

std::string TextoTeste() {
  std::string t;
  for (int i = 0; i < 6; ++i) t += "TESTE\r\n";
  return t;
}

int TestaPortas(PortaSerial& comm, const std::string& settings, Operador& operador,
                LacoEventos& eventos, const FalhaDePorta& aoFalhar) {
  const auto falhou = [&](std::int16_t p, const std::string& descricao) {
    if (aoFalhar) aoFalhar(p, descricao);
  };
  int recebidas = 0;
  for (std::int16_t p = 1; p <= 4; ++p) {
    operador.Mensagem("Tecle OK para testar a porta : " + std::to_string(p));
    try {
      comm.Settings(settings);
      comm.CommPort(p);
      comm.PortOpen(true);
    } catch (const Falha& f) {
      // Refused settings or port number are reported like a failed opening.
      operador.Mensagem(erro::Mensagem(f.numero()));
      falhou(p, f.descricao());
      try {
        comm.PortOpen(false);
      } catch (const Falha&) {
      }
      continue;
    }
    try {
      erro::Limpa();
      if (EnviaSerial(comm, TextoTeste(), operador, eventos)) {
        ++recebidas;
      } else {
        falhou(p, utf8::Valido(utf8::SemControles(erro::Ultimo().texto)));
      }
    } catch (const Falha& f) {
      // Passed over: the test goes on with the next port.
      falhou(p, f.descricao());
    }
    try {
      // A send that failed has closed the port already, before its box.
      if (comm.PortOpen()) comm.PortOpen(false);
    } catch (const Falha&) {
    }
  }
  return recebidas;
}

}  // namespace quorvelt
