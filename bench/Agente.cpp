// The web agent at scale: ESTACOES stations on one local broker (a private mosquitto, the
// tests' script), one `modprint agente` each, their cards (PPLA on LPT1) going to virtual
// printers on loopback; the salon's server keeps one job in flight per station until TRABALHOS
// jobs have their results. Then every agent sits idle while its processor time and resident
// memory are read from /proc.
//
//   build/bench/agente [ESTACOES [TRABALHOS [SEGUNDOS_OCIOSOS [pasta] [ritmo=MS] [mqtt5]
//                      [diario-comum] [por-impressora=N]]]]               default 200 10000 30
//
// With "pasta" the cards go to raw folder printers instead (no device time of their own: what
// is left is the agent's, the broker's and the component's). With "ritmo=MS" each station gets
// a job every MS milliseconds (each station from its own moment within the first MS), whether
// or not the last came back, as a salon's counters send them; without it, the server keeps
// one job in flight per station, the next sent as soon as a result comes: every station
// printing all the time, the load at which the machine's capacity sets the times. "mqtt5": the
// agents speak MQTT 5. Each station is a computer of its own, with its own journal and spool
// (a state folder each); "diario-comum": every agent shares one state folder, so the 200
// share one journal file (as 200 agents of one user on one machine would). Each station has a
// virtual printer of its own; "por-impressora=N" gives one to every N stations (their cards
// then queue at it).
//
// Prints jobs per second, publish-to-result p50/p90/p99/max, and the agents' idle processor
// share and resident memory (median and largest).

#include <fcntl.h>
#include <mosquitto.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agente/Codigos.h"
#include "agente/Tempo.h"
#include "tests/agente/Assina.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Relogio = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::string Le(const std::string& caminho) {
  std::ifstream in(caminho, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Grava(const std::string& caminho, const std::string& texto, mode_t modo = 0600) {
  std::ofstream(caminho, std::ios::binary) << texto;
  ::chmod(caminho.c_str(), modo);
}

// Runs a program and gives its standard output.
std::string Saida(const std::string& comando) {
  std::string r;
  if (FILE* p = ::popen(comando.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.append(buf, n);
    ::pclose(p);
  }
  return r;
}

pid_t Inicia(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
             const std::string& log) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
    const int nulo = ::open("/dev/null", O_RDWR);
    const int l = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(nulo, 0);
    ::dup2(l, 1);
    ::dup2(l, 2);
    std::vector<std::string> a = args;
    std::vector<char*> argv;
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// A field of /proc/PID/smaps_rollup, in kB.
long Rollup(pid_t pid, const std::string& campo) {
  std::istringstream st(Le("/proc/" + std::to_string(pid) + "/smaps_rollup"));
  for (std::string l; std::getline(st, l);) {
    if (l.rfind(campo + ":", 0) == 0) return std::stol(l.substr(campo.size() + 1));
  }
  return 0;
}

// Processor ticks (user + system) and resident kB of a process.
std::pair<long, long> Uso(pid_t pid) {
  const std::string stat = Le("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream in(stat.substr(stat.rfind(')') + 2));
  std::string campo;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && in >> campo; ++i) {
    if (i == 14) utime = std::stol(campo);
    if (i == 15) stime = std::stol(campo);
  }
  long rss = 0;
  std::istringstream st(Le("/proc/" + std::to_string(pid) + "/status"));
  for (std::string l; std::getline(st, l);) {
    if (l.rfind("VmRSS:", 0) == 0) rss = std::stol(l.substr(6));
  }
  return {utime + stime, rss};
}

struct Servidor {
  mosquitto* m = nullptr;
  std::mutex mutex;
  std::condition_variable cv;
  std::map<std::string, Relogio::time_point> enviados;
  std::vector<double> latencias;  // ms
  std::map<std::string, int> estados;
  std::atomic<int> assinado{0};  // subscriptions the broker confirmed
  std::set<std::string> online;  // stations whose retained status says so
  std::function<void(const std::string& estacao)> proximo;
};

}  // namespace

int main(int argc, char** argv) {
  const int estacoes = argc > 1 ? std::atoi(argv[1]) : 200;
  const int trabalhos = argc > 2 ? std::atoi(argv[2]) : 10000;
  const int ocioso = argc > 3 ? std::atoi(argv[3]) : 30;
  bool pasta = false, mqtt5 = false, comum = false;
  int ritmo = 0;       // ms between one station's jobs; 0: one in flight per station
  int porVirtual = 1;  // stations sharing one virtual printer
  for (int i = 4; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "pasta") {
      pasta = true;
    } else if (a == "mqtt5") {
      mqtt5 = true;
    } else if (a == "diario-comum") {
      comum = true;
    } else if (a.rfind("ritmo=", 0) == 0) {
      ritmo = std::atoi(a.c_str() + 6);
    } else if (a.rfind("por-impressora=", 0) == 0) {
      porVirtual = std::max(1, std::atoi(a.c_str() + 15));
    } else {
      std::fprintf(stderr, "agente: argumento desconhecido: %s\n", a.c_str());
      return 2;
    }
  }
  const std::string script = QUORVELT_SOURCE_DIR "/tests/mqtt/mosquitto-privado.sh";

  // The broker.
  std::map<std::string, std::string> varsBroker;
  {
    std::istringstream in(Saida("bash " + script + " start " + std::to_string(estacoes)));
    for (std::string l; std::getline(in, l);) {
      const auto igual = l.find('=');
      if (l.rfind("export ", 0) == 0 && igual != std::string::npos)
        varsBroker[l.substr(7, igual - 7)] = l.substr(igual + 1);
    }
  }
  if (varsBroker["QUORVELT_TEST_MQTT_PORTA"].empty()) {
    std::fprintf(stderr, "agente: o corretor de teste não iniciou\n");
    return 2;
  }
  const std::string dirBroker = varsBroker["QUORVELT_TEST_MQTT_DIR"];
  const int porta = std::stoi(varsBroker["QUORVELT_TEST_MQTT_PORTA"]);
  auto paraBroker = [&] {
    std::string env;
    for (const auto& [k, v] : varsBroker) env += k + "=" + v + " ";
    Saida(env + "bash " + script + " stop");
  };
  // Persistence after every change is the fault tests' setting: a benchmark of the agent runs
  // its broker as a salon would, saving now and then.
  {
    std::string conf = Le(dirBroker + "/mosquitto.conf");
    const std::string cada = "autosave_on_changes true\nautosave_interval 1\n";
    const auto i = conf.find(cada);
    if (i != std::string::npos) conf.replace(i, cada.size(), "autosave_interval 60\n");
    std::ofstream(dirBroker + "/mosquitto.conf") << conf;
    ::kill(std::stoi(varsBroker["QUORVELT_TEST_MQTT_PID"]), SIGTERM);
    std::this_thread::sleep_for(500ms);
    const std::string pid =
        Saida("QUORVELT_TEST_MQTT_DIR=" + dirBroker + " bash " + script + " reinicia");
    varsBroker["QUORVELT_TEST_MQTT_PID"] = pid.substr(0, pid.find('\n'));
  }

  char modelo[] = "/tmp/quorvelt-bench-agente.XXXXXX";
  const std::string raiz = ::mkdtemp(modelo);
  const std::string senha = Le(dirBroker + "/senhas/estacao");

  // Virtual printers: each station's own, or one for every `porVirtual` stations.
  std::vector<pid_t> virtuais;
  std::vector<int> portasVirtuais;
  for (int v = 0; !pasta && v < (estacoes + porVirtual - 1) / porVirtual; ++v) {
    const std::string dir = raiz + "/virtual" + std::to_string(v);
    fs::create_directories(dir);
    const std::string log = dir + ".log";
    virtuais.push_back(
        Inicia({QUORVELT_BUILD_DIR "/modprint", "virtual", dir, "--tcp", "127.0.0.1:0"}, {}, log));
    int p = 0;
    for (int i = 0; i < 500 && p == 0; ++i) {
      std::this_thread::sleep_for(10ms);
      const std::string s = Le(log);
      const auto dois = s.find("127.0.0.1:");
      if (dois != std::string::npos) p = std::atoi(s.c_str() + dois + 10);
    }
    portasVirtuais.push_back(p);
  }

  // The stations and their agents.
  std::vector<std::string> nomes, chaves;
  std::vector<pid_t> agentes;
  for (int i = 0; i < estacoes; ++i) {
    char nome[24];
    std::snprintf(nome, sizeof nome, "balcao%02d", i + 1);
    nomes.push_back(nome);
    chaves.push_back(std::string("chave-do-banco-de-provas-") + nome);
    const std::string d = raiz + "/" + nome;
    fs::create_directories(d);
    Grava(d + "/chave", chaves.back() + "\n");
    Grava(d + "/senha", senha);
    std::string aparelhos;
    if (pasta) {
      fs::create_directories(d + "/imp/Etiquetas");
      Grava(d + "/imp/Etiquetas/raw", "", 0644);
      Grava(d + "/imp/default", "Etiquetas\n", 0644);
      aparelhos = "[ImpCart]\nTipo=0\n[Sistema]\nImpressoras=" + d + "/imp\n";
    } else {
      aparelhos = "[ImpCart]\nTipo=2\n[Portas]\nLPT1=socket://127.0.0.1:" +
                  std::to_string(portasVirtuais[static_cast<std::size_t>(i / porVirtual)]) + "\n";
    }
    Grava(d + "/q.ini", "[Salao]\nFlaCaixinha=S\n" + aparelhos +
                            "[Agente]\nBroker=mqtt://127.0.0.1:" + std::to_string(porta) +
                            "\nEstacao=" + nome + "\nUsuario=" + nome + "\nArquivoSenha=" + d +
                            "/senha\nArquivoChave=" + d + "/chave\n" +
                            (mqtt5 ? "Protocolo=5\n" : ""));
    agentes.push_back(Inicia({QUORVELT_BUILD_DIR "/modprint", "agente"},
                             {{"QUORVELT_CONFIG", d + "/q.ini"},
                              {"XDG_STATE_HOME", comum ? raiz + "/estado-comum" : d + "/estado"}},
                             d + "/agente.log"));
  }
  for (int i = 0; i < estacoes; ++i) {
    const std::string log = raiz + "/" + nomes[static_cast<std::size_t>(i)] + "/agente.log";
    for (int t = 0; t < 3000 && Le(log).find("conectado ao corretor") == std::string::npos; ++t)
      std::this_thread::sleep_for(10ms);
  }

  // The salon's server: one job in flight per station.
  Servidor s;
  mosquitto_lib_init();
  s.m = mosquitto_new("banco-de-provas", true, &s);
  mosquitto_int_option(s.m, MOSQ_OPT_TCP_NODELAY, 1);
  mosquitto_username_pw_set(s.m, "servidor",
                            Le(dirBroker + "/senhas/servidor").substr(0, 16).c_str());
  mosquitto_connect_callback_set(s.m, [](mosquitto* m, void*, int rc) {
    if (rc == 0) {
      mosquitto_subscribe(m, nullptr, "quorvelt/+/resultados", 1);
      mosquitto_subscribe(m, nullptr, "quorvelt/+/estado", 1);
    }
  });
  int enviados = 0, recebidos = 0;
  std::map<std::string, int> indice;
  for (int i = 0; i < estacoes; ++i) indice[nomes[static_cast<std::size_t>(i)]] = i;
  auto envia = [&](int i) {  // with s.mutex held
    if (enviados >= trabalhos) return;
    const int n = enviados++;
    const std::string id = "bench-" + std::to_string(n);
    const auto agora = std::chrono::system_clock::now();
    const json t{{"id", id},
                 {"estacao", nomes[static_cast<std::size_t>(i)]},
                 {"criado", quorvelt::agente::EscreveInstante(agora - 1s)},
                 {"expira", quorvelt::agente::EscreveInstante(agora + 10min)},
                 {"tipo", "carteirinha"},
                 {"codigo", std::to_string(100000 + n)},
                 {"nome", "Cliente " + std::to_string(n)}};
    const std::string env = quorvelt::testes::Envelope(t, chaves[static_cast<std::size_t>(i)]);
    const std::string topico = "quorvelt/" + nomes[static_cast<std::size_t>(i)] + "/trabalhos";
    s.enviados[id] = Relogio::now();
    mosquitto_publish(s.m, nullptr, topico.c_str(), static_cast<int>(env.size()), env.data(), 1,
                      false);
  };
  struct Contexto {
    Servidor* s;
    std::function<void(const std::string&, const std::string&)> chegou;
  } ctx{&s, [&](const std::string& topico, const std::string& carga) {
          const auto quando = Relogio::now();
          const json r = json::parse(carga, nullptr, false);
          if (!r.is_object()) return;
          std::lock_guard g(s.mutex);
          if (topico.ends_with("/estado")) {
            if (r.value("conexao", "") == "online") s.online.insert(r.value("estacao", ""));
            s.cv.notify_all();
            return;
          }
          const auto it = s.enviados.find(r.value("id", ""));
          if (it == s.enviados.end()) return;
          s.latencias.push_back(
              std::chrono::duration<double, std::milli>(quando - it->second).count());
          s.enviados.erase(it);
          ++s.estados[r.value("estado", "?")];
          ++recebidos;
          const std::string estacao = topico.substr(9, topico.find('/', 9) - 9);
          if (ritmo == 0) envia(indice[estacao]);
          s.cv.notify_all();
        }};
  mosquitto_user_data_set(s.m, &ctx);
  mosquitto_subscribe_callback_set(s.m, [](mosquitto*, void* eu, int, int, const int*) {
    ++static_cast<Contexto*>(eu)->s->assinado;
  });
  mosquitto_message_callback_set(s.m, [](mosquitto*, void* eu, const mosquitto_message* m) {
    static_cast<Contexto*>(eu)->chegou(
        m->topic,
        std::string(static_cast<const char*>(m->payload), static_cast<std::size_t>(m->payloadlen)));
  });
  mosquitto_connect(s.m, "127.0.0.1", porta, 30);
  mosquitto_loop_start(s.m);
  while (s.assinado < 2) std::this_thread::sleep_for(10ms);
  // Each agent's first status (its devices' checklist, asked as printing would) is out before
  // the clock starts: a job sent before it would wait for it.
  {
    std::unique_lock g(s.mutex);
    s.cv.wait_for(g, 120s, [&] { return static_cast<int>(s.online.size()) >= estacoes; });
  }

  const auto inicio = Relogio::now();
  if (ritmo > 0) {
    // Station i's k-th job at inicio + fase[i] + k * ritmo; the stations taken in the order of
    // their moments, so the times only grow.
    std::mt19937 aleatorio(42);
    std::vector<std::pair<Relogio::duration, int>> fases;
    for (int i = 0; i < estacoes; ++i) {
      fases.emplace_back(
          std::chrono::microseconds(aleatorio() % (1000u * static_cast<unsigned>(ritmo))), i);
    }
    std::sort(fases.begin(), fases.end());
    for (int k = 0, n = 0; n < trabalhos; ++k) {
      for (const auto& [fase, i] : fases) {
        if (n++ >= trabalhos) break;
        std::this_thread::sleep_until(inicio + fase + k * std::chrono::milliseconds(ritmo));
        std::lock_guard g(s.mutex);
        envia(i);
      }
    }
    std::unique_lock g(s.mutex);
    s.cv.wait_for(g, 600s, [&] { return recebidos >= trabalhos; });
  } else {
    std::unique_lock g(s.mutex);
    for (int i = 0; i < estacoes; ++i) envia(i);
    s.cv.wait_for(g, 600s, [&] { return recebidos >= trabalhos; });
  }
  const double segundos = std::chrono::duration<double>(Relogio::now() - inicio).count();
  mosquitto_disconnect(s.m);
  mosquitto_loop_stop(s.m, false);
  mosquitto_destroy(s.m);

  std::vector<double> l = s.latencias;
  std::sort(l.begin(), l.end());
  auto q = [&](double p) {
    return l.empty() ? 0.0 : l[static_cast<std::size_t>(p * (l.size() - 1))];
  };
  std::printf(
      "%d estações, %d trabalhos (%d resultados) em %.2f s: %.0f trabalhos/s (%s, MQTT %s%s)\n",
      estacoes, trabalhos, recebidos, segundos, recebidos / segundos,
      ritmo > 0 ? ("um trabalho a cada " + std::to_string(ritmo) + " ms por estação").c_str()
                : "um trabalho em voo por estação",
      mqtt5 ? "5" : "3.1.1", comum ? ", um diário para todas" : "");
  std::printf("publicação -> resultado: p50 %.1f ms, p90 %.1f ms, p99 %.1f ms, máximo %.1f ms\n",
              q(0.5), q(0.9), q(0.99), l.empty() ? 0.0 : l.back());
  std::printf("  (p95 %.1f ms, p98 %.1f ms, p99,9 %.1f ms)\n", q(0.95), q(0.98), q(0.999));
  for (const auto& [k, v] : s.estados) std::printf("  %s: %d\n", k.c_str(), v);

  // Idle: every agent connected, nothing to do.
  std::this_thread::sleep_for(5s);
  std::vector<std::pair<long, long>> antes;
  for (const pid_t p : agentes) antes.push_back(Uso(p));
  std::this_thread::sleep_for(std::chrono::seconds(ocioso));
  std::vector<double> cpu;
  std::vector<long> rss, privada;
  const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
  for (std::size_t i = 0; i < agentes.size(); ++i) {
    const auto depois = Uso(agentes[i]);
    cpu.push_back(100.0 * static_cast<double>(depois.first - antes[i].first) / tick / ocioso);
    rss.push_back(depois.second);
    privada.push_back(Rollup(agentes[i], "Private_Clean") + Rollup(agentes[i], "Private_Dirty"));
  }
  std::sort(cpu.begin(), cpu.end());
  std::sort(rss.begin(), rss.end());
  std::sort(privada.begin(), privada.end());
  long cpuTotal = 0;
  for (std::size_t i = 0; i < agentes.size(); ++i)
    cpuTotal += Uso(agentes[i]).first - antes[i].first;
  std::printf(
      "ociosos por %d s: processador mediano %.4f %%, maior %.4f %% (todos juntos %.4f %% "
      "de um núcleo); memória residente mediana %.1f MB, maior %.1f MB\n",
      ocioso, cpu[cpu.size() / 2], cpu.back(),
      100.0 * static_cast<double>(cpuTotal) / tick / ocioso,
      static_cast<double>(rss[rss.size() / 2]) / 1024, static_cast<double>(rss.back()) / 1024);
  std::printf(
      "  memória só sua (privada, fora as bibliotecas partilhadas): mediana %.1f MB, maior "
      "%.1f MB\n",
      static_cast<double>(privada[privada.size() / 2]) / 1024,
      static_cast<double>(privada.back()) / 1024);

  for (const pid_t p : agentes) ::kill(p, SIGTERM);
  for (const pid_t p : agentes) ::waitpid(p, nullptr, 0);
  for (const pid_t p : virtuais) ::kill(p, SIGTERM);
  for (const pid_t p : virtuais) ::waitpid(p, nullptr, 0);
  paraBroker();
  fs::remove_all(raiz);
  return recebidos >= trabalhos ? 0 : 1;
}
