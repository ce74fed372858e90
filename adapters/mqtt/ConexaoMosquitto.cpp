// The station's one outbound connection to the broker, through libmosquitto: MQTT 3.1.1 or 5
// with a persistent session (clean session / clean start off, so jobs published while the
// station is away wait for it), QoS 1 both ways, keep-alive, the last will on the status topic,
// and reconnection with back-off. TLS checks the broker's certificate and its name.
//
// MQTT 5 ends a session when its connection closes unless CONNECT names a session expiry
// interval, and the library's own reconnection sends none: with 5 this file runs the loop and
// every (re)connection itself, each with the interval.

#include "adapters/mqtt/Mqtt.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <openssl/ssl.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace quorvelt::agente {

namespace {

std::once_flag gIniciada;

// A session kept this long is enough: a job lives at most a day (criado to expira), so nothing
// older could still print.
constexpr std::uint32_t kValidadeSessao = 24 * 3600;

class ConexaoMosquitto : public Conexao {
 public:
  ConexaoMosquitto(const OpcoesConexao& o, Recebedor& r) : o_(o), r_(r) {}

  ~ConexaoMosquitto() override { Encerra(); }

  bool Inicia(std::string& erro) override {
    std::call_once(gIniciada, [] { mosquitto_lib_init(); });
    if (o_.endereco.websocket) {
      erro =
          "a biblioteca MQTT desta estação não fala WebSocket: use mqtt:// ou mqtts:// (o "
          "corretor pode ouvir os dois)";
      return false;
    }
    m_ = mosquitto_new(o_.cliente.c_str(), false, this);
    if (!m_) {
      erro = "não foi possível criar o cliente MQTT";
      return false;
    }
    v5_ = o_.protocolo == 5;
    mosquitto_int_option(m_, MOSQ_OPT_PROTOCOL_VERSION,
                         v5_ ? MQTT_PROTOCOL_V5 : MQTT_PROTOCOL_V311);
    // A result and its acknowledgements are small packets: without this, the system holds
    // each behind the last one's acknowledgement (tens of milliseconds a job).
    mosquitto_int_option(m_, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_connect_callback_set(m_, [](mosquitto*, void* eu, int rc) {
      static_cast<ConexaoMosquitto*>(eu)->AoConectar(rc);
    });
    mosquitto_disconnect_callback_set(
        m_, [](mosquitto*, void* eu, int rc) { static_cast<ConexaoMosquitto*>(eu)->AoCair(rc); });
    mosquitto_message_callback_set(m_, [](mosquitto*, void* eu, const mosquitto_message* m) {
      static_cast<ConexaoMosquitto*>(eu)->r_.Chegou(
          m->topic, std::string(static_cast<const char*>(m->payload),
                                static_cast<std::size_t>(m->payloadlen)));
    });
    mosquitto_publish_callback_set(m_, [](mosquitto*, void* eu, int mid) {
      static_cast<ConexaoMosquitto*>(eu)->AoEntregar(mid);
    });
    int rc = MOSQ_ERR_SUCCESS;
    if (!o_.usuario.empty()) {
      rc = mosquitto_username_pw_set(m_, o_.usuario.c_str(), o_.senha.c_str());
      if (rc != MOSQ_ERR_SUCCESS) return Falhou(erro, "usuário ou senha", rc);
    }
    if (!o_.topicoVontade.empty()) {
      rc =
          mosquitto_will_set(m_, o_.topicoVontade.c_str(), static_cast<int>(o_.cargaVontade.size()),
                             o_.cargaVontade.data(), 1, true);
      if (rc != MOSQ_ERR_SUCCESS) return Falhou(erro, "última vontade", rc);
    }
    if (o_.endereco.tls) {
      // The system's authorities when no file is given; the broker's name is always checked.
      rc = mosquitto_tls_set(m_, o_.certificado.empty() ? nullptr : o_.certificado.c_str(),
                             o_.certificado.empty() ? "/etc/ssl/certs" : nullptr, nullptr, nullptr,
                             nullptr);
      if (rc != MOSQ_ERR_SUCCESS)
        return Falhou(erro, "TLS (certificado " + o_.certificado + ")", rc);
      mosquitto_tls_opts_set(m_, SSL_VERIFY_PEER, "tlsv1.2", nullptr);
      mosquitto_tls_insecure_set(m_, false);
    }
    if (v5_) {
      rc = mosquitto_property_add_int32(&propriedades_, MQTT_PROP_SESSION_EXPIRY_INTERVAL,
                                        kValidadeSessao);
      if (rc != MOSQ_ERR_SUCCESS) return Falhou(erro, "validade da sessão", rc);
      mosquitto_threaded_set(m_, true);
      laco_ = std::thread([this] { LacoV5(); });
      return true;
    }
    mosquitto_reconnect_delay_set(m_, 1, 30, true);
    rc = mosquitto_connect_async(m_, o_.endereco.host.c_str(), o_.endereco.porta, o_.keepalive);
    // A broker not there yet is no failure: the thread keeps trying.
    if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_ERRNO) return Falhou(erro, "conexão", rc);
    rc = mosquitto_loop_start(m_);
    if (rc != MOSQ_ERR_SUCCESS) return Falhou(erro, "laço da conexão", rc);
    return true;
  }

  void Publica(const std::string& topico, const std::string& carga, bool retida,
               std::function<void()> entregue) override {
    Envia({topico, carga, retida, std::move(entregue)});
  }

  bool Esvazia(int ms) override {
    std::unique_lock g(mutex_);
    return cv_.wait_for(g, std::chrono::milliseconds(ms),
                        [&] { return emVoo_.empty() && espera_.empty(); });
  }

  void Encerra() override {
    if (!m_) return;
    {
      std::lock_guard g(mutex_);
      encerrando_ = true;
    }
    cv_.notify_all();
    if (laco_.joinable()) {
      laco_.join();  // it disconnects, within a second
    } else {
      mosquitto_disconnect(m_);
      mosquitto_loop_stop(m_, false);
    }
    mosquitto_destroy(m_);
    mosquitto_property_free_all(&propriedades_);
    m_ = nullptr;
  }

 private:
  struct Envio {
    std::string topico, carga;
    bool retida;
    std::function<void()> entregue;
  };

  // A message the library cannot take now (no connection) waits for the next one; the library
  // itself sends again what it took and was not acknowledged. The library is never called with
  // mutex_ held: its thread calls back into AoEntregar holding locks of its own, which a
  // publish waits for.
  void Envia(Envio e) {
    {
      std::lock_guard g(mutex_);
      if (!conectada_) {
        espera_.push_back(std::move(e));
        return;
      }
    }
    int mid = 0;
    const int rc = mosquitto_publish(m_, &mid, e.topico.c_str(), static_cast<int>(e.carga.size()),
                                     e.carga.data(), 1, e.retida);
    std::function<void()> jaEntregue;
    {
      std::lock_guard g(mutex_);
      if (rc != MOSQ_ERR_SUCCESS) {
        espera_.push_back(std::move(e));
        return;
      }
      // The broker may have answered before this thread got here.
      if (const auto it = cedo_.find(mid); it != cedo_.end()) {
        cedo_.erase(it);
        jaEntregue = std::move(e.entregue);
      } else {
        emVoo_[mid] = std::move(e);
      }
    }
    if (jaEntregue) jaEntregue();
    cv_.notify_all();
  }

  // MQTT 5: connect with the session's expiry interval, run the connection until it falls, wait
  // (1 s, doubling to 30 s; back to 1 s once a connection was accepted) and connect again.
  void LacoV5() {
    int espera = 1;
    for (;;) {
      {
        std::lock_guard g(mutex_);
        if (encerrando_) return;
        aceita_ = false;
      }
      int rc = mosquitto_connect_bind_v5(m_, o_.endereco.host.c_str(), o_.endereco.porta,
                                         o_.keepalive, nullptr, propriedades_);
      if (rc == MOSQ_ERR_SUCCESS) {
        bool saindo = false;
        do {
          rc = mosquitto_loop(m_, 1000, 1);
          // A clean goodbye (no last will): the loop writes it, then the connection ends.
          if (rc == MOSQ_ERR_SUCCESS && !saindo && Encerrando()) {
            saindo = true;
            mosquitto_disconnect(m_);
          }
        } while (rc == MOSQ_ERR_SUCCESS);
      } else {
        r_.Caiu(rc == MOSQ_ERR_ERRNO ? "corretor inalcançável" : mosquitto_strerror(rc));
      }
      std::unique_lock g(mutex_);
      if (aceita_) espera = 1;
      if (cv_.wait_for(g, std::chrono::seconds(espera), [&] { return encerrando_; })) return;
      espera = std::min(espera * 2, 30);
    }
  }

  bool Encerrando() {
    std::lock_guard g(mutex_);
    return encerrando_;
  }

  void AoConectar(int rc) {
    if (rc != 0) {
      r_.Caiu(v5_ ? mosquitto_reason_string(rc) : mosquitto_connack_string(rc));
      return;
    }
    for (const auto& t : o_.assinaturas) mosquitto_subscribe(m_, nullptr, t.c_str(), 1);
    std::vector<Envio> esperando;
    {
      std::lock_guard g(mutex_);
      conectada_ = true;
      aceita_ = true;
      esperando.swap(espera_);
    }
    r_.Conectou();
    for (auto& e : esperando) Envia(std::move(e));
  }

  void AoCair(int rc) {
    {
      std::lock_guard g(mutex_);
      conectada_ = false;
      if (encerrando_) return;
    }
    r_.Caiu(rc == 0 ? "desconectado" : mosquitto_strerror(rc));
  }

  void AoEntregar(int mid) {
    std::function<void()> entregue;
    {
      std::lock_guard g(mutex_);
      const auto it = emVoo_.find(mid);
      if (it == emVoo_.end()) {
        cedo_.insert(mid);
        return;
      }
      entregue = std::move(it->second.entregue);
      emVoo_.erase(it);
    }
    if (entregue) entregue();
    cv_.notify_all();
  }

  bool Falhou(std::string& erro, const std::string& onde, int rc) {
    erro = "MQTT, " + onde + ": " + mosquitto_strerror(rc);
    return false;
  }

  OpcoesConexao o_;
  Recebedor& r_;
  mosquitto* m_ = nullptr;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool conectada_ = false, encerrando_ = false, aceita_ = false;
  bool v5_ = false;
  mosquitto_property* propriedades_ = nullptr;  // CONNECT's, with 5
  std::thread laco_;                            // the connection's loop, with 5
  std::map<int, Envio> emVoo_;
  std::set<int> cedo_;  // acknowledged before Envia recorded them
  std::vector<Envio> espera_;
};

}  // namespace

std::unique_ptr<Conexao> NovaConexaoMosquitto(const OpcoesConexao& o, Recebedor& r) {
  return std::make_unique<ConexaoMosquitto>(o, r);
}

}  // namespace quorvelt::agente
