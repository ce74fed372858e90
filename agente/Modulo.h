#pragma once
// The agent's adapters, in a module of their own (quorvelt/mqtt.so, beside the library's other
// modules): the MQTT client, TLS and HMAC (libmosquitto, OpenSSL), the spool on disk and the
// secrets' files. Only `modprint agente` maps it, so no other verb maps libmosquitto or OpenSSL.
// Nothing thrown crosses into or out of the module: failures come back as texts.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "agente/ImpressorModPrint.h"
#include "agente/Portas.h"

namespace quorvelt::agente {

// Raised whenever an interface below changes: a module built for another revision is refused.
inline constexpr int kRevisaoMqtt = 3;

struct Endereco {
  std::string host;
  int porta = 0;
  bool tls = false;
  bool websocket = false;
};

// "mqtt://HOST:PORT", "mqtts://HOST:PORT", "ws://…", "wss://…" (the port defaults to 1883,
// 8883, 80, 443); a bracketed IPv6 literal is allowed. Why not, in `erro`.
std::optional<Endereco> LeEndereco(std::string_view broker, std::string& erro);

struct OpcoesConexao {
  Endereco endereco;
  std::string cliente;  // the client id of the station's persistent session
  int protocolo = 311;  // 311 (MQTT 3.1.1) or 5 (MQTT 5)
  std::string usuario, senha;
  std::string certificado;                  // CA file for TLS; empty: the system's authorities
  int keepalive = 30;                       // seconds
  std::string topicoVontade, cargaVontade;  // the last will, retained
  std::vector<std::string> assinaturas;     // subscribed at QoS 1 on every connection
};

class Recebedor {
 public:
  virtual ~Recebedor() = default;
  virtual void Conectou() = 0;
  virtual void Caiu(const std::string& motivo) = 0;
  virtual void Chegou(const std::string& topico, const std::string& carga) = 0;
};

class Conexao : public Corretor {
 public:
  // Starts connecting (and reconnecting, with back-off, whenever the link falls) on a thread of
  // its own; false, with why, when it cannot even start.
  virtual bool Inicia(std::string& erro) = 0;
  // Waits up to `ms` for every message handed over to be taken by the broker.
  virtual bool Esvazia(int ms) = 0;
  // Disconnects cleanly (no last will) and stops the thread.
  virtual void Encerra() = 0;
};

class ModuloMqtt {
 public:
  virtual ~ModuloMqtt() = default;
  virtual std::unique_ptr<Conexao> NovaConexao(const OpcoesConexao& o, Recebedor& r) = 0;
  virtual std::string HmacSha256(std::string_view chave, std::string_view dados) = 0;
  // The station's spool in `pasta` (made 0700), held by this process alone; null, with why.
  virtual std::unique_ptr<Fila> AbreFila(const std::string& pasta, std::string& erro) = 0;
  // A secret's file (the station's key, the broker password): its text without the final line
  // break. Refused when it is not a regular file of this user, or when its group or others may
  // read it.
  virtual std::optional<std::string> LeSegredo(const std::string& arquivo, std::string& erro) = 0;
  // The folder for the agent's state: $XDG_STATE_HOME/quorvelt/agente (default
  // ~/.local/state/quorvelt/agente).
  virtual std::string PastaDeEstado() = 0;
  virtual std::unique_ptr<Captura> NovaCaptura() = 0;
};

// The module, mapped on first use; null with why when it cannot be.
ModuloMqtt* Modulo(std::string& erro);

}  // namespace quorvelt::agente

#define QUORVELT_ENTRADA_MQTT extern "C" __attribute__((visibility("default")))
QUORVELT_ENTRADA_MQTT quorvelt::agente::ModuloMqtt* quorvelt_modulo_mqtt(int revisao);
