// The choice of transport, made once from the stored address (pyserial's serial_for_url does
// the same by the scheme), and the trace put around it when one is asked for.

#include <utility>

#include "adapters/ports/Rastro.h"
#include "adapters/ports/Rede.h"
#include "adapters/ports/Transporte.h"
#include "adapters/ports/Transportes.h"

namespace quorvelt {

namespace {

std::unique_ptr<Transporte> Escolhe(const std::string& valor, UsoDaPorta uso, MeioRastro& meio) {
  meio = MeioRastro::Arquivo;
  if (!rede::EDeRede(valor)) return std::make_unique<TransporteArquivo>(valor, uso);
  std::string motivo;
  const rede::Endereco endereco = rede::LeEndereco(valor, motivo);
  if (!motivo.empty()) throw Problema{Problema::Tipo::Endereco, 0, motivos::Fase::Abrindo, motivo};
  // A label printer's raw port takes the bytes as they are; line settings mean nothing there.
  if (uso == UsoDaPorta::Paralela && endereco.esquema != rede::Esquema::Socket)
    throw Problema{Problema::Tipo::Endereco, 0, motivos::Fase::Abrindo,
                   "LPT1 aceita só socket://HOST:PORTA"};
  const rede::Conexao c = rede::Conecta(endereco);
  if (c.enderecoRuim) throw Problema{Problema::Tipo::Endereco, 0, motivos::Fase::Abrindo, c.motivo};
  if (c.fd < 0) throw Problema{Problema::Tipo::Conexao, 0, motivos::Fase::Abrindo, c.motivo};
  if (endereco.esquema == rede::Esquema::Rfc2217) {
    meio = MeioRastro::Rfc2217;
    return std::make_unique<TransporteRfc2217>(c.fd);
  }
  meio = MeioRastro::Socket;
  return std::make_unique<TransporteSocket>(c.fd);
}

}  // namespace

std::unique_ptr<Transporte> AbreTransporte(const std::string& valor, UsoDaPorta uso,
                                           const std::string& porta) {
  MeioRastro meio;
  std::shared_ptr<Rastro> rastro = Rastro::Abre();
  if (!rastro) return Escolhe(valor, uso, meio);
  const std::string quem = !porta.empty() ? porta : uso == UsoDaPorta::Paralela ? "LPT1" : "COM";
  std::unique_ptr<Transporte> t;
  try {
    t = Escolhe(valor, uso, meio);
  } catch (const Problema& p) {
    const std::string motivo = !p.motivo.empty() ? p.motivo
                                                 : motivos::DoSistema(p.erro,
                                                                      uso == UsoDaPorta::Paralela
                                                                          ? motivos::Porta::Paralela
                                                                          : motivos::Porta::Serial,
                                                                      p.fase);
    rastro->Evento(quem, "não abriu " + valor + ": " + motivo);
    throw;
  }
  switch (meio) {
    case MeioRastro::Arquivo:
      rastro->Evento(quem, "abre " + valor +
                               (t->LeDoAparelho()             ? " (terminal)"
                                : uso == UsoDaPorta::Paralela ? " (só escrita)"
                                                              : ""));
      break;
    case MeioRastro::Socket:
      rastro->Evento(quem, "conecta a " + valor + " (conexão crua)");
      break;
    case MeioRastro::Rfc2217:
      rastro->Evento(quem, "conecta a " + valor + " (servidor serial, RFC 2217)");
      break;
  }
  return Rastreado(std::move(t), std::move(rastro), quem, uso, meio);
}

}  // namespace quorvelt
