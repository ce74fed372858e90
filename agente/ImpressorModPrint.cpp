#include "agente/ImpressorModPrint.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <random>

#include "control/ModPrint.h"
#include "devices/TestePortas.h"
#include "devices/Verificacao.h"
#include "diario/Diario.h"
#include "diario/Registro.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "settings/Compartilhadas.h"
#include "settings/Retrato.h"

namespace quorvelt::agente {

using json = nlohmann::json;

namespace {

// The host's operator for this thread while a job runs; the default again after it.
class ComOperador {
 public:
  explicit ComOperador(OperadorHost& o) { DefineOperador(&o); }
  ~ComOperador() { DefineOperador(nullptr); }
  ComOperador(const ComOperador&) = delete;
  ComOperador& operator=(const ComOperador&) = delete;
};

// The journal's word on the document of `chave`, when there is a journal to ask.
std::optional<diario::Estado> NoDiario(const std::string& chave) {
  diario::Acesso* acesso = PlataformaPadrao().diario;
  if (!acesso) return std::nullopt;
  try {
    if (const auto ultimo = acesso->Abre().registros().UltimoDaChave(chave)) return ultimo->estado;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// A method's Boolean, the reason the control left and the journal's row of the job's key, as
// the job's outcome.
Saida Desfecho(bool resultado, const std::string& chave) {
  const Erro e = UltimoErro();
  // Printed before, under the same key: nothing again, the first outcome given back.
  if (resultado && e.numero == erro::kJaImpresso) {
    return {EstadoResultado::JaImpresso, e.texto, e.numero, {}, {}, {}};
  }
  const auto estado = chave.empty() ? std::nullopt : NoDiario(chave);
  if (!resultado) {
    // Bytes on their way when it failed: the document may be out, and is never sent again
    // without the operator's word.
    const bool duvida = estado == diario::Estado::EmDuvida || estado == diario::Estado::Enviando;
    return {duvida ? EstadoResultado::EmDuvida : EstadoResultado::Falhou,
            e.texto,
            e.numero,
            {},
            {},
            {}};
  }
  // True with a reason: the printer only had a notice, or nothing came out (no device for the
  // chosen type, "ImpChq" missing), which a web page must not take for a print.
  if (e.numero != 0 && e.numero != erro::kAvisoImpressora) {
    return {EstadoResultado::Falhou, e.texto, e.numero, {}, {}, {}};
  }
  return {EstadoResultado::Impresso, e.texto, e.numero, {}, {}, {}};
}

// `controle`'s start-up read the settings as they are now. `chave` empty: no document key.
Saida Documento(ModPrint& controle, const Trabalho& t, const std::string& chave) {
  // The job's id is its document's key in the journal: a job delivered again, or replayed,
  // never prints twice.
  if (!chave.empty() &&
      (t.tipo == Tipo::Caixinha || t.tipo == Tipo::Cheque || t.tipo == Tipo::Carteirinha)) {
    if (!controle.DefineChave(chave)) return Desfecho(false, "");
  }
  switch (t.tipo) {
    case Tipo::Caixinha: {
      if (!controle.mSubImpCaixinha_inicia()) return Desfecho(false, chave);
      for (const Caixinha& c : t.caixinhas) {
        if (!controle.mSubImpCaixinha_print(c.salao, c.codigo, c.valor, c.prof)) {
          // The batch is ended all the same, as a host ends it: the slips laid out so far go.
          Saida s = Desfecho(false, "");
          controle.mSubImpCaixinha_finaliza();
          return s;
        }
      }
      return Desfecho(controle.mSubImpCaixinha_finaliza(), chave);
    }
    case Tipo::Cheque:
      return Desfecho(controle.mSubImprimeCheque(t.valor, t.data, t.numero, t.favorecido), chave);
    case Tipo::Carteirinha:
      return Desfecho(controle.mSubImprimeCarteirinha(t.codigo, t.nome), chave);
    case Tipo::Teste: {
      Plataforma& p = PlataformaPadrao();
      const auto comm = p.NovaSerial();
      json portas = json::array();
      const int recebidas = TestaPortas(
          *comm, RetratoAtual().comm, p.operador, p.eventos,
          [&](std::int16_t porta, const std::string& descricao) {
            portas.push_back({{"porta", "COM" + std::to_string(porta)}, {"motivo", descricao}});
          });
      Saida s{recebidas > 0 ? EstadoResultado::Impresso : EstadoResultado::Falhou,
              std::to_string(recebidas) + " de 4 portas receberam o texto de teste",
              0,
              {},
              {},
              {}};
      s.extra = json{{"falhas", portas}}.dump(-1, ' ', false, json::error_handler_t::replace);
      return s;
    }
    case Tipo::Estado:
      break;
  }
  return {EstadoResultado::Falhou, "tipo sem documento", erro::kInterno, {}, {}, {}};
}

std::string Maiusculas(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The station's store, with some keys put aside for one preview: what it reads is the station's
// unless put aside here; what the control writes stays here, never in the station's store.
class ArmazemSobre : public Armazem {
 public:
  explicit ArmazemSobre(Armazem& base) : base_(base) {}
  std::string Le(const std::string& secao, const std::string& chave,
                 const std::string& padrao) override {
    const auto it = proprias_.find(Maiusculas(secao + "/" + chave));
    return it != proprias_.end() ? it->second : base_.Le(secao, chave, padrao);
  }
  void Grava(const std::string& secao, const std::string& chave,
             const std::string& valor) override {
    proprias_[Maiusculas(secao + "/" + chave)] = valor;
  }

 private:
  Armazem& base_;
  std::map<std::string, std::string> proprias_;
};

// Nobody at the counter for a preview: nothing is placed in a printer, every question goes on.
class OperadorEnsaio : public Operador {
 public:
  void Mensagem(const std::string&) override {}
  void Exclamacao(const std::string&) override {}
  bool Pergunta(const std::string&) override { return true; }
  bool PodePerguntar() const override { return true; }
};

class SemDialogo : public DialogoParametros {
 public:
  void Abre() override { throw Falha(0, "A prévia não abre a configuração"); }
};

// The pictures of everything `c` holds: the raw bytes' (slips, leaves, labels), then each page
// document's; the first reason a document had none, when none was drawn at all.
Figuras Desenhadas(const Desenha& desenha, const Captura& c) {
  Figuras r;
  const std::string bytes = c.Bytes();
  if (!bytes.empty()) r = desenha(bytes);
  for (const auto& pdf : c.Paginas()) {
    Figuras p = desenha(pdf);
    r.pngs.insert(r.pngs.end(), std::make_move_iterator(p.pngs.begin()),
                  std::make_move_iterator(p.pngs.end()));
    if (r.motivo.empty()) r.motivo = std::move(p.motivo);
  }
  if (!r.pngs.empty()) r.motivo.clear();
  return r;
}

// A folder of the preview's own, removed with everything in it.
class PastaTemporaria {
 public:
  PastaTemporaria() {
    namespace fs = std::filesystem;
    std::random_device r;
    for (int i = 0;; ++i) {
      caminho_ = fs::temp_directory_path() / ("quorvelt-previa-" + std::to_string(r()));
      if (fs::create_directory(caminho_)) break;
      if (i > 100) throw Falha(0, "não foi possível criar a pasta da prévia");
    }
    fs::permissions(caminho_, fs::perms::owner_all, fs::perm_options::replace);
  }
  ~PastaTemporaria() {
    std::error_code e;
    std::filesystem::remove_all(caminho_, e);
  }
  PastaTemporaria(const PastaTemporaria&) = delete;
  PastaTemporaria& operator=(const PastaTemporaria&) = delete;
  const std::filesystem::path& operator*() const { return caminho_; }

 private:
  std::filesystem::path caminho_;
};

}  // namespace

Saida ImpressorModPrint::Ensaio(const Trabalho& t) {
  namespace fs = std::filesystem;
  Plataforma& estacao = PlataformaPadrao();
  PastaTemporaria pasta;
  ArmazemSobre armazem(estacao.armazem);

  // The station's printers, as folder printers of the same names and kinds (raw or pages), the
  // same one the default.
  ServicoImpressao& servico = estacao.impressoras;
  const std::string padrao = servico.DeviceName();
  const fs::path imp = *pasta / "imp";
  fs::create_directory(imp);
  const auto nomes = servico.Printers();
  for (std::size_t i = 0; i < nomes.size(); ++i) {
    const std::string& nome = nomes[i];
    if (nome.empty() || nome == "." || nome == ".." || nome.find('/') != std::string::npos) {
      continue;
    }
    fs::create_directory(imp / nome);
    servico.Printer(i);
    if (!servico.Desenha()) std::ofstream(imp / nome / "raw");
  }
  if (!padrao.empty()) SelecionaImpressora(servico, padrao);
  if (!padrao.empty()) std::ofstream(imp / "default") << padrao << "\n";
  armazem.Grava("Sistema", "Impressoras", imp.string());

  // The serial port the documents use, on a stand-in; the parallel port, a file. Nothing asks
  // a stand-in its state, nothing waits on a print server.
  std::unique_ptr<Substituto> serial = substituto_ ? substituto_() : nullptr;
  const std::string porta = estacao.armazem.Le("Salao", "Serial", "");
  for (int n = 1; n <= 16; ++n) {
    armazem.Grava("Portas", "COM" + std::to_string(n),
                  serial && porta == std::to_string(n)
                      ? serial->Caminho()
                      : (*pasta / ("COM" + std::to_string(n))).string());
  }
  const fs::path lpt = *pasta / "LPT1";
  std::ofstream(lpt).flush();
  armazem.Grava("Portas", "LPT1", lpt.string());
  for (const char* p : {"COM1", "COM2", "COM3", "COM4", "LPT1"})
    armazem.Grava("Estado", p, "nenhum");
  armazem.Grava("Estado", "EsperaCups", "0");

  OperadorEnsaio operador;
  SemDialogo dialogo;
  const auto plataforma = NovaPlataformaSistema(armazem, operador, dialogo);
  plataforma->diario = nullptr;  // nothing printed, nothing recorded
  std::unique_ptr<Captura> captura = captura_ && desenha_ ? captura_() : nullptr;
  Saida s;
  {
    ModPrint controle = ModPrintInterno::Cria(*plataforma);
    s = Documento(controle, t, "");
  }
  if (s.estado != EstadoResultado::Impresso) return s;
  const Figuras f = captura ? Desenhadas(desenha_, *captura) : Figuras{};
  if (f.pngs.empty()) {
    return {EstadoResultado::Falhou,
            "nada a desenhar: " +
                (f.motivo.empty() ? std::string("o documento não enviou nada que a prévia leia")
                                  : f.motivo),
            0,
            {},
            {},
            {}};
  }
  s.previas = f.pngs;
  s.motivo = "prévia: nada foi impresso";
  return s;
}

std::string ChaveDoTrabalho(const std::string& estacao, const std::string& id) {
  return "agente:" + estacao + ":" + id;
}

Saida ImpressorModPrint::Imprime(const Trabalho& t, OperadorHost& operador) {
  ComOperador com(operador);
  if (t.tipo == Tipo::Estado) {
    Saida s{EstadoResultado::Impresso, "", 0, {}, {}, {}};
    s.extra = "{\"itens\":" + Checklist() + "}";
    return s;
  }
  if (t.ensaio) return Ensaio(t);
  std::unique_ptr<Captura> captura = t.previa && captura_ && desenha_ ? captura_() : nullptr;
  ModPrint controle;  // its start-up reads the settings as they are now
  Saida s = Documento(controle, t, ChaveDoTrabalho(estacao_, t.id));
  if (captura && s.estado == EstadoResultado::Impresso) {
    Figuras f = Desenhadas(desenha_, *captura);
    s.previas = std::move(f.pngs);
    s.motivoPrevia = std::move(f.motivo);
  }
  return s;
}

std::string ImpressorModPrint::Checklist() {
  // The checklist of `modprint estado`: each device and queue the settings use, opened or asked
  // as printing would; nothing asked of the operator, nothing written.
  json itens = json::array();
  try {
    Plataforma& p = PlataformaPadrao();
    const auto sondas = NovasSondas(p);
    for (const auto& i : VerificaAparelhos(p, *sondas, RetratoDoArmazem(p.armazem))) {
      json item{{"nota", i.nota == Nota::Ok      ? "ok"
                         : i.nota == Nota::Aviso ? "aviso"
                                                 : "falha"},
                {"texto", i.texto}};
      if (!i.conserto.empty()) item["conserto"] = i.conserto;
      itens.push_back(item);
    }
  } catch (const std::exception& e) {
    itens.push_back({{"nota", "falha"}, {"texto", e.what()}});
  }
  return itens.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace quorvelt::agente
