// The checklist's probes on a Linux machine: the store file, the devices behind the ports and
// the network in front of them, the modules, the fonts (through the gui module) and the locale.

#include <locale.h>
#include <poll.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "adapters/modulos/Modulos.h"
#include "adapters/ports/Rastro.h"
#include "adapters/ports/Rede.h"
#include "adapters/ports/Transporte.h"
#include "adapters/store/ArmazemIni.h"
#include "adapters/system/Caminho.h"
#include "adapters/system/Motivos.h"
#include "devices/LinhaSerial.h"
#include "devices/Plataforma.h"
#include "devices/Verificacao.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "settings/Chaves.h"

namespace quorvelt {

namespace {

using Clock = std::chrono::steady_clock;

// How long the check waits for a device server's answers on the line, as printing does.
constexpr std::chrono::milliseconds kPrazoLinha = rede::kPrazoConexao;

const char* const kConfiraRede =
    "confira se o servidor serial ou a impressora de rede está ligado e o endereço";

std::string Segundos(std::chrono::milliseconds t) {
  return std::to_string((t.count() + 999) / 1000) + " s";
}

// A TCP connection to the device at `valor` (socket://HOST:PORT), within two seconds; the name
// is found as the component finds it. Empty when it connects.
std::string Conecta(const std::string& valor) {
  std::string motivo;
  const rede::Endereco e = rede::LeEndereco(valor, motivo);
  if (!motivo.empty()) return motivo;
  const rede::Conexao c = rede::Conecta(e, rede::kPrazoNome, std::chrono::milliseconds(2000));
  if (c.fd < 0) return c.motivo;
  rede::Fecha(c.fd, false);
  return {};
}

// The stored line asked of a device server over RFC 2217, through the transport as printing
// asks it, and what the server did with it: ok only once it confirmed.
ItemVerificacao LinhaNoServidor(const std::string& porta, const std::string& dev,
                                const std::string& comm) {
  const std::string nome = porta + " (" + dev + ")";
  LinhaSerial linha;
  try {
    linha = LeSettings(comm);
  } catch (const Falha& f) {
    return {Nota::Falha, nome + ": " + f.descricao(),
            "corrija a linha em \"Configuração\" (modprint config Impressora Comm 9600,n,8,1)"};
  }
  const std::string texto = TextoLinha(linha);
  std::unique_ptr<Transporte> t;
  std::string motivo;
  bool conectou = false;
  try {
    t = AbreTransporte(dev, UsoDaPorta::Serial, porta);
    conectou = true;
    t->Configura(linha);
    BufferRecepcao recepcao(4096);
    const auto ate = Clock::now() + kPrazoLinha;
    while (!t->LinhaPronta()) {
      const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(ate - Clock::now());
      if (resta.count() <= 0) break;
      t->Escreve({});  // the session's own commands go out first
      pollfd p{t->Fd(), t->Eventos(false, true), 0};
      ::poll(&p, 1, static_cast<int>(std::min<long long>(resta.count(), 100)));
      t->Verifica(p.revents, false);
      if (!t->Recebe(recepcao)) {
        motivo = "o servidor fechou a conexão antes de responder";
        break;
      }
    }
  } catch (const Problema& p) {
    motivo = !p.motivo.empty()
                 ? p.motivo
                 : motivos::DoSistema(p.erro, motivos::Porta::Serial, motivos::Fase::Escrevendo);
  }
  if (!conectou) return {Nota::Falha, nome + ": " + motivo, kConfiraRede};
  const auto estado = t->LinhaDoServidor();
  const std::string doServidor = t->MotivoDaLinha();
  try {
    t->Fecha(false);
  } catch (const Problema&) {
    // The answer is in; a connection that drops now changes nothing of it.
  }
  using L = rfc2217::Sessao::Linha;
  if (estado == L::Pronta) return {Nota::Ok, nome + ": o servidor confirmou a linha " + texto, {}};
  if (estado == L::Recusada) {
    return {Nota::Falha, nome + ": o servidor recusou a configuração da linha pela rede (RFC 2217)",
            "ative a RFC 2217 no servidor serial (no ser2net: accepter telnet(rfc2217),tcp,PORTA) "
            "ou, se ele não a tem, ajuste nele a linha " +
                texto + " e use socket:// em Portas/" + porta};
  }
  if (estado == L::Divergente) {
    return {Nota::Falha, nome + ": " + doServidor,
            "o aparelho do servidor não aceita " + texto +
                ": ajuste em \"Configuração\" a linha da impressora, ou o servidor serial"};
  }
  if (!motivo.empty()) return {Nota::Falha, nome + ": " + motivo, kConfiraRede};
  if (estado == L::Configurando) {
    return {Nota::Falha,
            nome + ": o servidor aceitou a RFC 2217, mas não confirmou a linha " + texto + " em " +
                Segundos(kPrazoLinha),
            "confira no registro do servidor serial por que a linha não foi aplicada, e se o "
            "aparelho dele aceita " +
                texto};
  }
  return {Nota::Falha,
          nome + ": o servidor não respondeu ao pedido de configuração da linha (RFC 2217) em " +
              Segundos(kPrazoLinha),
          "confira se o endereço é de um servidor serial com RFC 2217 (no ser2net: accepter "
          "telnet(rfc2217)); numa porta crua, use socket:// em Portas/" +
              porta};
}

class SondasLinux final : public Sondas {
 public:
  explicit SondasLinux(Plataforma& p) : p_(p) {}

  std::string Dispositivo(const std::string& porta) override {
    if (porta == "LPT1") return p_.armazem.Le(chave::kPortas, "LPT1", "/dev/lp0");
    const int n = std::stoi(porta.substr(3));
    return p_.armazem.Le(chave::kPortas, porta, "/dev/ttyS" + std::to_string(n - 1));
  }

  std::optional<ItemVerificacao> PelaRede(const std::string& porta, const std::string& dev,
                                          const std::string& comm) override {
    const std::string nome = porta + " (" + dev + ")";
    if (dev.starts_with("rfc2217://")) {
      if (porta != "LPT1") return LinhaNoServidor(porta, dev, comm);
      return ItemVerificacao{Nota::Falha, nome + ": LPT1 aceita só socket://HOST:PORTA",
                             "aponte Portas/LPT1 para o dispositivo ou para socket://HOST:PORTA "
                             "(modprint config Portas LPT1 ...)"};
    }
    if (!rede::EDeRede(dev)) return std::nullopt;
    if (const std::string e = Conecta(dev); !e.empty()) {
      return ItemVerificacao{Nota::Falha, nome + ": " + e, kConfiraRede};
    }
    return std::nullopt;
  }

  bool DeRede(const std::string& dev) override { return rede::EDeRede(dev); }

  std::string ConsertoDaPorta(const std::string& porta, const std::string& dev) override {
    if (rede::EDeRede(dev) || dev.starts_with("rfc2217://")) return kConfiraRede;
    if (::access(dev.c_str(), F_OK) != 0) {
      return "ligue o aparelho, ou aponte Portas/" + porta + " para ele (modprint config Portas " +
             porta + " /dev/...)";
    }
    const bool paralela = porta == "LPT1";
    if (::access(dev.c_str(), W_OK) != 0) {
      const std::string quem =
          motivos::QuemPodeUsar(dev, paralela ? motivos::Porta::Paralela : motivos::Porta::Serial);
      if (!quem.empty()) return quem;
      const char* grupo = paralela ? "lp" : "dialout";
      return std::string("entre no grupo ") + grupo + " (sudo usermod -aG " + grupo +
             " $USER) e entre de novo na sessão";
    }
    return "confira o aparelho e o cabo; outro programa pode estar usando a porta";
  }

  std::string ArquivoDoArmazem() override { return armazem_.Arquivo(); }

  std::string LeituraDoArmazem() override {
    armazem_.Le(chave::kImpressora, chave::kCaixinha, "");
    return armazem_.Problema();
  }

  std::string GravacaoDoArmazem() override {
    const std::string arq = armazem_.Arquivo();
    if (::access(arq.c_str(), W_OK) == 0) return {};
    if (::access(arq.c_str(), F_OK) == 0) return motivos::DoArquivo(errno);
    // No file yet: its first folder that exists must take it.
    std::filesystem::path pasta = std::filesystem::path(arq).parent_path();
    std::error_code ec;
    while (!pasta.empty() && !std::filesystem::exists(pasta, ec) && pasta != pasta.root_path())
      pasta = pasta.parent_path();
    if (::access(pasta.c_str(), W_OK | X_OK) == 0) return {};
    return "a pasta " + pasta.string() + " não pode receber o arquivo (" +
           motivos::DoArquivo(errno) + ")";
  }

  std::string Modulo(const std::string& nome) override {
    try {
      if (nome == "gui") {
        modulos::Gui(erro::kSemImpressora);
      } else if (nome == "pagina") {
        modulos::Pagina(erro::kSemImpressora);
      } else {
        modulos::Cups(erro::kSemImpressora);
      }
      return {};
    } catch (const Falha& f) {
      return f.descricao();
    }
  }

  std::optional<std::string> Fonte(const std::string& familia) override {
    try {
      return modulos::Pagina(erro::kSemImpressora).Fonte(familia);
    } catch (const Falha&) {
      return std::nullopt;
    }
  }

  bool TemLocalidade(const std::string& nome) override {
    const locale_t l = ::newlocale(LC_ALL_MASK, nome.c_str(), static_cast<locale_t>(nullptr));
    if (l == static_cast<locale_t>(nullptr)) return false;
    ::freelocale(l);
    return true;
  }

  bool ImpressorasEmPasta() override {
    return !p_.armazem.Le(chave::kSistema, chave::kImpressoras, "").empty();
  }

  std::string Versoes() override {
    std::string qt;
    try {
      qt = modulos::Qt(erro::kInterno).Versao();
    } catch (const Falha& f) {
      qt = std::string("(") + f.what() + ")";
    }
    std::string sistema;
    if (utsname u{}; ::uname(&u) == 0) {
      sistema = std::string(u.sysname) + " " + u.release + " " + u.machine;
    }
    return "Qt " + qt + "\n" + sistema + "\n";
  }

  std::string GravaPrivado(const std::string& arquivo, const std::string& texto) override {
    return caminho::GravaInteiro(arquivo, texto, 0600);
  }

  void ComecaRastro() override { captura_ = std::make_unique<CapturaRastro>(); }
  std::string TerminaRastro() override {
    std::string r = captura_ ? captura_->Texto() : std::string();
    captura_.reset();
    return r;
  }

 private:
  Plataforma& p_;
  ArmazemIni armazem_;
  std::unique_ptr<CapturaRastro> captura_;
};

}  // namespace

std::unique_ptr<Sondas> NovasSondas(Plataforma& plataforma) {
  return std::make_unique<SondasLinux>(plataforma);
}

}  // namespace quorvelt
