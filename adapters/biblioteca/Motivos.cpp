#include "adapters/biblioteca/Motivos.h"

#include <cerrno>

namespace quorvelt::motivos {

namespace {

// Words of a port for one errno; null where that port says what the network says, or gives
// the number.
struct Palavras {
  int erro;
  const char* serial;
  const char* serialEscrevendo;  // null: as `serial`
  const char* paralela;
};

constexpr Palavras kTabela[] = {
    {ENOENT, "o dispositivo não existe", nullptr, "o dispositivo não existe"},
    {ENOTDIR, "o dispositivo não existe", nullptr, "o caminho do dispositivo é inválido"},
    {ENODEV, "o dispositivo está ausente ou foi desconectado", nullptr, "o dispositivo não existe"},
    {ENXIO, "o dispositivo está ausente ou foi desconectado", nullptr,
     "o dispositivo não está pronto (ninguém recebe os dados)"},
    {EIO, "o dispositivo não responde",
     "o dispositivo foi desconectado ou o outro lado fechou a linha",
     "erro de entrada e saída no dispositivo"},
    {EPIPE, "o dispositivo não responde",
     "o dispositivo foi desconectado ou o outro lado fechou a linha",
     "o dispositivo deixou de receber os dados"},
    {EACCES, "sem permissão de acesso", nullptr, "sem permissão para escrever no dispositivo"},
    {EPERM, "sem permissão de acesso", nullptr, "sem permissão para escrever no dispositivo"},
    {EROFS, nullptr, nullptr, "sem permissão para escrever no dispositivo"},
    {EBUSY, "em uso por outro programa", nullptr, "o dispositivo está ocupado"},
    {EWOULDBLOCK, "em uso por outro programa", nullptr, "o dispositivo não aceita dados agora"},
    {ENOTTY, "o dispositivo não é uma porta serial", nullptr, nullptr},
    {EINVAL, "configuração recusada pelo dispositivo", nullptr, nullptr},
    {EISDIR, nullptr, nullptr, "o caminho é uma pasta, não um dispositivo"},
    {ENOSPC, nullptr, nullptr, "não há espaço no dispositivo"},
};

// The network's errors a serial port says in the network's words; any other number it gives
// as a number.
bool DaRedeNaSerial(int e) {
  return e == ECONNREFUSED || e == ECONNRESET || e == ECONNABORTED || e == ETIMEDOUT ||
         e == EHOSTUNREACH || e == ENETUNREACH;
}

std::string Numero(int e) {
  return "erro do sistema " + std::to_string(e);
}

}  // namespace

std::string DoSistema(int e, Porta porta, Fase fase) {
  for (const Palavras& p : kTabela) {
    if (p.erro != e) continue;
    if (porta == Porta::Paralela) return p.paralela ? p.paralela : DaRede(e);
    if (fase == Fase::Escrevendo && p.serialEscrevendo) return p.serialEscrevendo;
    if (p.serial) return p.serial;
    break;
  }
  if (porta == Porta::Paralela || DaRedeNaSerial(e)) return DaRede(e);
  return Numero(e);
}

std::string DaRede(int e) {
  switch (e) {
    case ECONNREFUSED:
      return "conexão recusada (nada atende nesse endereço)";
    case ETIMEDOUT:
      return "sem resposta";
    case EHOSTUNREACH:
    case EHOSTDOWN:
      return "o endereço não pode ser alcançado";
    case ENETUNREACH:
    case ENETDOWN:
      return "a rede não alcança esse endereço";
    case ECONNRESET:
    case ECONNABORTED:
      return "a conexão caiu";
    case EPIPE:
    case 0:
      return "o outro lado fechou a conexão";
    case EADDRNOTAVAIL:
      return "endereço indisponível";
    default:
      return Numero(e);
  }
}

}  // namespace quorvelt::motivos
