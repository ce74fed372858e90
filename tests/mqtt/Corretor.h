#pragma once
// The web agent's tests on the wire: the private broker the test script started (or one a test
// starts for itself, to kill it), a client speaking as the salon's server, a station's folder
// with its store, key and stand-in devices, and `modprint agente` run in the background.

#include <fcntl.h>
#include <mosquitto.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "agente/Tempo.h"
#include "tests/agente/Assina.h"
#include "tests/fakes/Processo.h"

namespace quorvelt::testes {

using nlohmann::json;
using namespace std::chrono_literals;

// A secret's file as the agent reads it: without its final line break.
inline std::string SemFim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

inline std::string Env(const char* nome) {
  const char* v = std::getenv(nome);
  return v ? v : "";
}

struct Broker {
  std::string dir;
  int porta = 0, portaWs = 0, portaTls = 0;
  int pid = 0;

  // The broker of the test script's services; nothing when they are not running.
  static std::optional<Broker> DoAmbiente() {
    if (Env("QUORVELT_TEST_MQTT_DIR").empty()) return std::nullopt;
    return Broker{Env("QUORVELT_TEST_MQTT_DIR"), std::stoi(Env("QUORVELT_TEST_MQTT_PORTA")),
                  std::stoi(Env("QUORVELT_TEST_MQTT_PORTA_WS")),
                  std::stoi(Env("QUORVELT_TEST_MQTT_PORTA_TLS")),
                  std::stoi(Env("QUORVELT_TEST_MQTT_PID"))};
  }
  std::string Url() const { return "mqtt://127.0.0.1:" + std::to_string(porta); }
  std::string SenhaDe(const std::string& quem) const { return dir + "/senhas/" + quem; }
};

inline const char* kSemCorretor =
    "sem o corretor de teste: rode pelo scripts/ctest.sh (QUORVELT_TEST_MQTT_* não definidas)";

// A broker of the test's own, on the same script, which the test may kill and start again.
class BrokerProprio {
 public:
  explicit BrokerProprio(int estacoes = 20) {
    const auto r =
        fakes::Roda({"/bin/bash", kScript, "start", std::to_string(estacoes)}, {}, {}, 120);
    for (std::size_t i = 0; i < r.out.size();) {
      const std::size_t fim = r.out.find('\n', i);
      const std::string linha = r.out.substr(i, fim - i);
      i = fim == std::string::npos ? r.out.size() : fim + 1;
      const auto igual = linha.find('=');
      if (linha.rfind("export ", 0) != 0 || igual == std::string::npos) continue;
      vars_[linha.substr(7, igual - 7)] = linha.substr(igual + 1);
    }
    if (vars_["QUORVELT_TEST_MQTT_PORTA"].empty()) {
      throw std::runtime_error("o corretor do teste não iniciou: " + r.err);
    }
    b_.dir = vars_["QUORVELT_TEST_MQTT_DIR"];
    b_.porta = std::stoi(vars_["QUORVELT_TEST_MQTT_PORTA"]);
    b_.portaWs = std::stoi(vars_["QUORVELT_TEST_MQTT_PORTA_WS"]);
    b_.portaTls = std::stoi(vars_["QUORVELT_TEST_MQTT_PORTA_TLS"]);
    b_.pid = std::stoi(vars_["QUORVELT_TEST_MQTT_PID"]);
  }
  ~BrokerProprio() { fakes::Roda({"/bin/bash", kScript, "stop"}, vars_, {}, 60); }
  const Broker& operator*() const { return b_; }
  const Broker* operator->() const { return &b_; }
  void Mata() {
    ::kill(b_.pid, SIGKILL);
    // Not this process's child: gone once signal 0 finds nothing, or only a zombie.
    for (int i = 0; i < 500 && ::kill(b_.pid, 0) == 0; ++i) {
      std::this_thread::sleep_for(10ms);
      const std::string st = fakes::LeArquivo("/proc/" + std::to_string(b_.pid) + "/stat");
      if (st.empty() || st.find(") Z") != std::string::npos) break;
    }
  }
  void Reinicia() {
    const auto r = fakes::Roda({"/bin/bash", kScript, "reinicia"}, vars_, {}, 60);
    b_.pid = std::stoi(r.out);
    vars_["QUORVELT_TEST_MQTT_PID"] = std::to_string(b_.pid);
  }

 private:
  static constexpr const char* kScript = QUORVELT_SOURCE_DIR "/tests/mqtt/mosquitto-privado.sh";
  std::map<std::string, std::string> vars_;
  Broker b_;
};

struct Mensagem {
  std::string topico, carga;
  bool retida;
};

// A client of the broker (as the salon's server, by default), on libmosquitto's own thread:
// what arrives on its subscriptions is kept; the operator's questions can be answered at once.
class Cliente {
 public:
  Cliente(const Broker& b, const std::string& usuario, std::vector<std::string> topicos,
          bool respondePerguntas = false)
      : topicos_(std::move(topicos)), responde_(respondePerguntas) {
    mosquitto_lib_init();
    static std::atomic<int> n{0};
    const std::string id = "teste-" + std::to_string(::getpid()) + "-" + std::to_string(++n);
    m_ = mosquitto_new(id.c_str(), true, this);
    mosquitto_username_pw_set(m_, usuario.c_str(),
                              SemFim(fakes::LeArquivo(b.SenhaDe(usuario))).c_str());
    mosquitto_connect_callback_set(m_, [](mosquitto* m, void* eu, int rc) {
      auto* c = static_cast<Cliente*>(eu);
      if (rc != 0) return;
      for (const auto& t : c->topicos_) mosquitto_subscribe(m, nullptr, t.c_str(), 1);
    });
    mosquitto_subscribe_callback_set(m_, [](mosquitto*, void* eu, int, int, const int*) {
      auto* c = static_cast<Cliente*>(eu);
      std::lock_guard g(c->mutex_);
      ++c->assinados_;
      c->cv_.notify_all();
    });
    mosquitto_message_callback_set(m_, [](mosquitto*, void* eu, const mosquitto_message* m) {
      static_cast<Cliente*>(eu)->Chegou(m);
    });
    mosquitto_connect(m_, "127.0.0.1", b.porta, 30);
    mosquitto_loop_start(m_);
    Espera([&] { return assinados_ >= topicos_.size(); }, 10s);
  }
  ~Cliente() {
    mosquitto_disconnect(m_);
    mosquitto_loop_stop(m_, false);
    mosquitto_destroy(m_);
  }
  Cliente(const Cliente&) = delete;
  Cliente& operator=(const Cliente&) = delete;

  void Publica(const std::string& topico, const std::string& carga, bool retida = false) {
    mosquitto_publish(m_, nullptr, topico.c_str(), static_cast<int>(carga.size()), carga.data(), 1,
                      retida);
  }

  // Waits until `pronto` holds (checked whenever a message arrives), up to `limite`.
  bool Espera(const std::function<bool()>& pronto, std::chrono::milliseconds limite) {
    std::unique_lock g(mutex_);
    return cv_.wait_for(g, limite, [&] { return pronto(); });
  }

  std::vector<Mensagem> Em(const std::string& topico) {
    std::lock_guard g(mutex_);
    std::vector<Mensagem> r;
    for (const auto& m : recebidas_) {
      if (m.topico == topico) r.push_back(m);
    }
    return r;
  }

  // The results of job `id` on `topico` (duplicates of QoS 1 included).
  std::vector<json> Resultados(const std::string& topico, const std::string& id) {
    std::vector<json> r;
    for (const auto& m : Em(topico)) {
      const json j = json::parse(m.carga, nullptr, false);
      if (j.is_object() && j.value("id", "") == id) r.push_back(j);
    }
    return r;
  }
  std::optional<json> EsperaResultado(const std::string& topico, const std::string& id,
                                      std::chrono::milliseconds limite = 30s) {
    std::optional<json> achado;
    Espera(
        [&] {
          for (const auto& m : recebidas_) {
            if (m.topico != topico) continue;
            const json j = json::parse(m.carga, nullptr, false);
            if (j.is_object() && j.value("id", "") == id) {
              achado = j;
              return true;
            }
          }
          return false;
        },
        limite);
    return achado;
  }

 private:
  void Chegou(const mosquitto_message* m) {
    Mensagem msg{
        m->topic,
        std::string(static_cast<const char*>(m->payload), static_cast<std::size_t>(m->payloadlen)),
        m->retain};
    if (responde_ && msg.topico.ends_with("/perguntas")) {
      const json q = json::parse(msg.carga, nullptr, false);
      if (q.is_object()) {
        const std::string resposta = q.value("tipo", "") == "sim-nao" ? "sim" : "ok";
        const std::string topico = msg.topico.substr(0, msg.topico.size() - 9) + "respostas";
        const std::string r =
            json{{"pergunta", q.value("pergunta", "")}, {"resposta", resposta}}.dump();
        mosquitto_publish(m_, nullptr, topico.c_str(), static_cast<int>(r.size()), r.data(), 1,
                          false);
      }
    }
    std::lock_guard g(mutex_);
    recebidas_.push_back(std::move(msg));
    cv_.notify_all();
  }

  std::vector<std::string> topicos_;
  bool responde_;
  mosquitto* m_ = nullptr;
  // Recursive: a waiting condition may look at the messages itself.
  std::recursive_mutex mutex_;
  std::condition_variable_any cv_;
  std::size_t assinados_ = 0;
  std::vector<Mensagem> recebidas_;
};

// A station's folder: its store (folder printers "ImpCheque" and "Etiquetas" raw, "ImpChq" for
// pages, "Etiquetas" the default), its signing key (0600), its broker password, its state.
struct Estacao {
  fakes::DirTemp dir;
  std::string nome, ini, chave;
  std::string prefixo = "quorvelt";

  Estacao(const Broker& b, std::string nomeDaEstacao, const std::string& extra = "")
      : nome(std::move(nomeDaEstacao)), ini(dir / "q.ini"), chave("chave-de-teste-da-" + nome) {
    namespace fs = std::filesystem;
    const fs::path imp = dir / "imp";
    for (const char* p : {"ImpChq", "Etiquetas", "ImpCheque"}) fs::create_directories(imp / p);
    fakes::GravaArquivo(imp / "Etiquetas" / "raw", "");
    fakes::GravaArquivo(imp / "ImpCheque" / "raw", "");
    fakes::GravaArquivo(imp / "default", "Etiquetas\n");
    fakes::GravaArquivo(dir / "chave", chave + "\n");
    ::chmod((dir / "chave").c_str(), 0600);
    fakes::GravaArquivo(dir / "senha", SemFim(fakes::LeArquivo(b.SenhaDe("estacao"))) + "\n");
    ::chmod((dir / "senha").c_str(), 0600);
    Grava(b.Url(), extra);
  }
  // `extra` comes after every default it may change (a key written twice: the last one holds),
  // and before the broker's keys, which are the station's own.
  void Grava(const std::string& url, const std::string& extra) {
    fakes::GravaArquivo(ini,
                        "[Salao]\nFlaCaixinha=S\n[Impressora]\nCheque=1\nCaixinha=1\n"
                        "[ImpCart]\nTipo=0\n[Sistema]\nImpressoras=" +
                            dir / "imp" + "\n[Agente]\nPrazo=20\n" + extra +
                            "[Agente]\nBroker=" + url + "\nEstacao=" + nome + "\nUsuario=" + nome +
                            "\nArquivoSenha=" + dir / "senha" + "\nArquivoChave=" + dir / "chave" +
                            "\n");
  }
  std::map<std::string, std::string> Ambiente() const {
    return {{"QUORVELT_CONFIG", ini}, {"XDG_STATE_HOME", dir / "estado"}};
  }
  std::string Topico(const std::string& qual) const { return prefixo + "/" + nome + "/" + qual; }

  // A job of `campos`, valid for five minutes, signed with `comChave` (the station's key by
  // default).
  std::string Trabalho(const json& campos, const std::string& comChave = "") const {
    json t = campos;
    const auto agora = std::chrono::system_clock::now();
    if (!t.contains("estacao")) t["estacao"] = nome;
    if (!t.contains("criado")) t["criado"] = agente::EscreveInstante(agora - 1s);
    if (!t.contains("expira")) t["expira"] = agente::EscreveInstante(agora + 5min);
    return Envelope(t, comChave.empty() ? chave : comChave);
  }
};

// A fresh job id, unique across runs on one broker.
inline std::string NovoId(const std::string& base) {
  static std::mt19937_64 g{std::random_device{}()};
  return base + "-" + std::to_string(g() % 1000000000);
}

// `modprint agente` in the background, its stderr in a file; killed by its id at the end.
class AgenteRodando {
 public:
  AgenteRodando(const Estacao& e, std::vector<std::string> args = {},
                std::map<std::string, std::string> maisAmbiente = {})
      : log_(e.dir / ("agente-" + std::to_string(++contador_) + ".log")) {
    auto env = e.Ambiente();
    env.insert(maisAmbiente.begin(), maisAmbiente.end());
    pid_ = ::fork();
    if (pid_ == 0) {
      for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
      const int nulo = ::open("/dev/null", O_RDWR);
      const int log = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(nulo, 0);
      ::dup2(log, 1);
      ::dup2(log, 2);
      std::vector<std::string> todos{QUORVELT_BUILD_DIR "/modprint", "agente"};
      todos.insert(todos.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (auto& a : todos) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~AgenteRodando() {
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  AgenteRodando(const AgenteRodando&) = delete;
  AgenteRodando& operator=(const AgenteRodando&) = delete;

  int Pid() const { return pid_; }
  std::string Log() const { return fakes::LeArquivo(log_); }
  // Waits for it to end (up to `limite`); its exit status, 128 + signal, or -1 still running.
  int Espera(std::chrono::milliseconds limite = 60s) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (status_ < 0 && std::chrono::steady_clock::now() < fim) {
      int st = 0;
      if (::waitpid(pid_, &st, WNOHANG) == pid_) {
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
    return status_;
  }
  int Para() {
    ::kill(pid_, SIGTERM);
    return Espera();
  }
  void Mata() {
    ::kill(pid_, SIGKILL);
    Espera();
  }
  // Waits until its log holds `texto`.
  bool EsperaNoLog(const std::string& texto, std::chrono::milliseconds limite = 30s) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (std::chrono::steady_clock::now() < fim) {
      if (Log().find(texto) != std::string::npos) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

 private:
  static inline std::atomic<int> contador_{0};
  std::string log_;
  pid_t pid_ = -1;
  int status_ = -1;
};

}  // namespace quorvelt::testes
