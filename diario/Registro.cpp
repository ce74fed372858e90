#include "diario/Registro.h"

#include <utility>

#include "platform/Erros.h"
#include "platform/Falha.h"
#include "settings/Armazem.h"
#include "settings/Chaves.h"
#include "text/Numero.h"
#include "text/Utf8.h"

namespace quorvelt::diario {

namespace {

class Nenhum : public Registro {
 public:
  void Enviando(const std::function<Envio()>&) override {}
  void Entregue(const std::string&) override {}
  void Confirmado() override {}
  void EmDuvida(const std::string&) override {}
  void Falhou(const std::string&) override {}
};

// A whole number of hours or days; empty or "0" for "never" where `zeroNunca`.
std::optional<std::int64_t> LeNumero(Armazem& a, const char* chave,
                                     std::optional<std::int64_t> padrao) {
  const std::string texto = utf8::SemBrancos(a.Le(chave::kDiario, chave, ""));
  if (texto.empty()) return padrao;
  std::int64_t v = 0;
  for (const char c : texto) {
    if (c < '0' || c > '9' || v > 1'000'000) return padrao;
    v = v * 10 + (c - '0');
  }
  if (v == 0) return std::nullopt;
  return v;
}

bool LeSimNao(Armazem& a, const char* chave) {
  const std::string t = utf8::SemBrancos(a.Le(chave::kDiario, chave, "N"));
  return t == "S" || t == "s";
}

}  // namespace

Registro& SemRegistro() {
  static Nenhum n;
  return n;
}

Regras RegrasDe(Armazem& armazem) {
  Regras r;
  r.validadeHoras = LeNumero(armazem, chave::kValidade, 24);
  r.validadeChequeHoras = LeNumero(armazem, chave::kValidadeCheque, std::nullopt);
  r.detalhes = LeSimNao(armazem, chave::kDetalhes);
  r.cheques = LeSimNao(armazem, chave::kCheques);
  r.guardaDias = LeNumero(armazem, chave::kGuarda, 90).value_or(0);
  return r;
}

Folha::Folha(Diario* diario, Acesso* acesso, Documento base, bool exigido)
    : diario_(diario), acesso_(acesso), doc_(std::move(base)), exigido_(exigido) {}

Folha::~Folha() {
  if (id_ != 0) DefineDocumentoAtual(0);
}

void Folha::Enviando(const std::function<Envio()>& faz) {
  enviou_ = true;
  if (!diario_) return;
  const Envio envio = faz();
  doc_.aparelho = envio.aparelho;
  doc_.endereco = envio.endereco;
  doc_.digesto = envio.digesto;
  doc_.estado = Estado::Enviando;
  doc_.quando = doc_.mudou = diario_->Agora();
  doc_.processo = diario_->processos().Este();
  try {
    id_ = diario_->registros().Insere(doc_);
  } catch (const quorvelt::Falha& f) {
    enviou_ = false;
    // A key cannot be kept without its row: the document does not go.
    if (exigido_)
      throw quorvelt::Falha(erro::kSemDiario,
                            erro::Mensagem(erro::kSemDiario) + ": " + f.descricao());
    diario_ = nullptr;
    enviou_ = true;
    if (acesso_) acesso_->Avisa(f.descricao());
    return;
  }
  DefineDocumentoAtual(id_);
}

void Folha::Muda(Estado e, const std::string& motivo, const std::string& trabalho) {
  if (!diario_ || id_ == 0) return;
  doc_.estado = e;
  try {
    diario_->registros().Muda(id_, e, motivo, trabalho, diario_->Agora());
  } catch (const quorvelt::Falha& f) {
    // The document went: its call keeps its outcome, and the row stays as it was (enviando,
    // which the next start reads as a doubt).
    if (acesso_) acesso_->Avisa(f.descricao());
  }
}

void Folha::Entregue(const std::string& trabalho) {
  if (doc_.estado == Estado::Enviando) Muda(Estado::Entregue, "", trabalho);
}

void Folha::Confirmado() {
  if (doc_.estado == Estado::Enviando || doc_.estado == Estado::Entregue)
    Muda(Estado::Confirmado, "", "");
}

void Folha::EmDuvida(const std::string& motivo) {
  if (doc_.estado == Estado::Enviando || doc_.estado == Estado::Entregue)
    Muda(Estado::EmDuvida, motivo, "");
}

void Folha::Falhou(const std::string& motivo) {
  if (doc_.estado == Estado::Enviando) Muda(Estado::Falhou, motivo, "");
}

void Folha::AnotaFalha(const std::string& motivo) {
  if (!diario_) return;
  doc_.estado = Estado::Falhou;
  doc_.motivo = motivo;
  doc_.quando = doc_.mudou = diario_->Agora();
  doc_.processo = diario_->processos().Este();
  try {
    id_ = diario_->registros().Insere(doc_);
  } catch (const quorvelt::Falha& f) {
    if (acesso_) acesso_->Avisa(f.descricao());
  }
}

void Folha::Termina(bool ok, const std::string& motivo) {
  if (id_ != 0) {
    if (doc_.estado == Estado::Enviando) {
      if (ok) {
        Muda(Estado::Entregue, "", "");
      } else {
        Muda(Estado::EmDuvida, motivo, "");
      }
    }
  } else if (!ok && !enviou_) {
    AnotaFalha(motivo);
  }
  if (id_ != 0) DefineDocumentoAtual(0);
}

}  // namespace quorvelt::diario
