#include "agente/Roda.h"

#include <atomic>
#include <csignal>
#include <iostream>
#include <mutex>

#include <quorvelt/ModPrint.h>

#include "agente/Agente.h"
#include "agente/ImpressorModPrint.h"
#include "agente/Modulo.h"
#include "control/ModPrint.h"
#include "text/Utf8.h"

namespace quorvelt::agente {

namespace {

volatile std::sig_atomic_t gParar = 0;

void Log(const char* prioridade, const std::string& texto) {
  static std::mutex m;
  std::lock_guard g(m);
  std::cerr << prioridade << "modprint agente: " << utf8::SemControles(texto) << std::endl;
}
void Info(const std::string& t) {
  Log("<6>", t);
}
void Aviso(const std::string& t) {
  Log("<4>", t);
}
void Erro(const std::string& t) {
  Log("<3>", t);
}

Instante Agora() {
  return std::chrono::system_clock::now();
}

struct Ajustes {
  std::string broker, estacao, usuario, arquivoSenha, arquivoChave, prefixo, certificado;
  int prazo = 120;
  int protocolo = 311;  // -1: not one the agent speaks
};

Ajustes LeAjustes() {
  Armazem& a = PlataformaPadrao().armazem;
  Ajustes r;
  r.broker = a.Le("Agente", "Broker", "");
  r.estacao = a.Le("Agente", "Estacao", "");
  r.usuario = a.Le("Agente", "Usuario", "");
  r.arquivoSenha = a.Le("Agente", "ArquivoSenha", "");
  r.arquivoChave = a.Le("Agente", "ArquivoChave", "");
  r.prefixo = a.Le("Agente", "Prefixo", kPrefixoPadrao);
  r.certificado = a.Le("Agente", "Certificado", "");
  const std::string protocolo = a.Le("Agente", "Protocolo", "311");
  r.protocolo = protocolo == "311" ? 311 : protocolo == "5" ? 5 : -1;
  const std::string prazo = a.Le("Agente", "Prazo", "120");
  try {
    std::size_t fim = 0;
    r.prazo = std::stoi(prazo, &fim);
    if (fim != prazo.size() || r.prazo < 1 || r.prazo > 3600) r.prazo = -1;
  } catch (const std::exception&) {
    r.prazo = -1;
  }
  return r;
}

// What the connection says, handed to the agent; the status goes out from the agent's thread.
class Ponte : public Recebedor {
 public:
  void Conectou() override {
    conectou_ = true;
    ++conexoes_;
    Info(std::string("conectado ao corretor (MQTT ") + (protocolo_ == 5 ? "5)" : "3.1.1)"));
  }
  void Caiu(const std::string& motivo) override { Aviso("conexão com o corretor caiu: " + motivo); }
  void Chegou(const std::string& topico, const std::string& carga) override {
    ++chegadas_;
    if (agente_) agente_->Chegou(topico, carga);
  }

  Agente* agente_ = nullptr;
  int protocolo_ = 311;
  std::atomic<bool> conectou_{false};
  std::atomic<int> conexoes_{0};
  std::atomic<std::uint64_t> chegadas_{0};
};

}  // namespace

int Roda(bool umaVez, const Desenha& desenha) {
  const Ajustes a = LeAjustes();
  auto invalido = [](const std::string& motivo) {
    Erro("configuração [Agente]: " + motivo);
    return 2;
  };
  std::string erro;
  const auto endereco = LeEndereco(a.broker, erro);
  if (a.broker.empty()) return invalido("falta Broker (mqtt://MAQUINA:PORTA ou mqtts://…)");
  if (!endereco) return invalido(erro);
  if (a.estacao.empty()) return invalido("falta Estacao (o nome desta estação no corretor)");
  if (auto m = EstacaoInvalida(a.estacao)) return invalido(*m);
  if (auto m = PrefixoInvalido(a.prefixo)) return invalido(*m);
  if (a.arquivoChave.empty())
    return invalido("falta ArquivoChave (a chave de assinatura da estação)");
  if (a.prazo < 0) return invalido("Prazo deve ser de 1 a 3600 segundos");
  if (a.protocolo < 0) return invalido("Protocolo deve ser 311 (MQTT 3.1.1) ou 5 (MQTT 5)");
  if (!a.certificado.empty() && !endereco->tls) {
    return invalido("Certificado só vale para mqtts:// ou wss://");
  }

  ModuloMqtt* modulo = Modulo(erro);
  if (!modulo) {
    Erro(erro);
    return 1;
  }
  const auto chave = modulo->LeSegredo(a.arquivoChave, erro);
  if (!chave) return invalido("ArquivoChave: " + erro);
  if (chave->size() < 16) return invalido("ArquivoChave: a chave tem menos de 16 bytes");
  std::string senha;
  if (!a.arquivoSenha.empty()) {
    const auto s = modulo->LeSegredo(a.arquivoSenha, erro);
    if (!s) return invalido("ArquivoSenha: " + erro);
    senha = *s;
  }

  Configuracao c;
  c.regras.estacao = a.estacao;
  c.regras.chave = *chave;
  c.regras.hmac = [modulo](std::string_view k, std::string_view d) {
    return modulo->HmacSha256(k, d);
  };
  c.topicos = TopicosDe(a.prefixo, a.estacao);
  c.prazo = std::chrono::seconds(a.prazo);
  c.versao = Versao();

  auto fila = modulo->AbreFila(modulo->PastaDeEstado() + "/" + a.estacao, erro);
  if (!fila) {
    Erro(erro);
    return 1;
  }

  OpcoesConexao o;
  o.endereco = *endereco;
  o.cliente = "quorvelt-agente-" + a.estacao;
  o.protocolo = a.protocolo;
  o.usuario = a.usuario;
  o.senha = senha;
  o.certificado = a.certificado;
  o.topicoVontade = c.topicos.estado;
  o.cargaVontade = Agente::EstadoOffline(a.estacao);
  o.assinaturas = {c.topicos.trabalhos, c.topicos.respostas};

  Ponte ponte;
  ponte.protocolo_ = a.protocolo;
  auto conexao = modulo->NovaConexao(o, ponte);
  ImpressorModPrint impressor(
      a.estacao, [modulo] { return modulo->NovaCaptura(); }, desenha);
  Agente agente(c, *conexao, impressor, *fila, Agora);
  ponte.agente_ = &agente;
  agente.Retoma();

  gParar = 0;
  auto ao = [](int) { gParar = 1; };
  std::signal(SIGTERM, ao);
  std::signal(SIGINT, ao);
  std::signal(SIGHUP, ao);

  if (!conexao->Inicia(erro)) {
    Erro(erro);
    return endereco->websocket ? 2 : 1;
  }
  Info("estação " + a.estacao + " em " + a.broker + ", tópicos " + a.prefixo + "/" + a.estacao +
       "/…");

  using namespace std::chrono;
  const auto inicio = steady_clock::now();
  auto ultimaChegada = steady_clock::now();
  std::uint64_t chegadas = 0;
  int conexoesVistas = 0;
  int status = 0;
  while (!gParar) {
    if (ponte.conexoes_ != conexoesVistas) {
      conexoesVistas = ponte.conexoes_;
      conexao->Publica(c.topicos.estado, agente.EstadoOnline(), true);
    }
    // An idle agent wakes once a second (a stop, a new connection's status, the end of
    // --uma-vez are seen then); a job wakes it at once.
    if (agente.Atende(milliseconds(1000))) {
      ultimaChegada = steady_clock::now();
      // A job that failed may have found a device changed: the status says so again.
      if (agente.UltimoFalhou()) conexao->Publica(c.topicos.estado, agente.EstadoOnline(), true);
    }
    if (ponte.chegadas_ != chegadas) {
      chegadas = ponte.chegadas_;
      ultimaChegada = steady_clock::now();
    }
    if (!umaVez) continue;
    // Once: what the broker kept for the station comes right after the connection; a second
    // with nothing new and nothing pending is the end of it.
    if (!ponte.conectou_) {
      if (steady_clock::now() - inicio > seconds(30)) {
        Erro("o corretor não respondeu em 30 s");
        status = 1;
        break;
      }
      continue;
    }
    if (agente.Pendentes() == 0 && steady_clock::now() - ultimaChegada > milliseconds(1000)) break;
  }
  if (ponte.conectou_) {
    conexao->Esvazia(10000);
    // A clean stop says so itself; the last will is for the agent that could not.
    conexao->Publica(c.topicos.estado, Agente::EstadoOffline(a.estacao), true);
    conexao->Esvazia(5000);
  }
  conexao->Encerra();
  Info("parado");
  return status;
}

}  // namespace quorvelt::agente
