#include "agente/Trabalho.h"

#include <nlohmann/json.hpp>
#include <set>

#include "agente/Codigos.h"

namespace quorvelt::agente {

using json = nlohmann::json;

const char* NomeDoTipo(Tipo t) {
  switch (t) {
    case Tipo::Caixinha:
      return "caixinha";
    case Tipo::Cheque:
      return "cheque";
    case Tipo::Carteirinha:
      return "carteirinha";
    case Tipo::Estado:
      return "estado";
    case Tipo::Teste:
      return "teste";
  }
  return "?";
}

namespace {

struct Recusado {
  std::string motivo;
};

[[noreturn]] void Recusa_(std::string motivo) {
  throw Recusado{std::move(motivo)};
}

// An object's fields must be exactly among `conhecidos`, each `obrigatorios` present.
void ConfereCampos(const json& o, const std::set<std::string>& conhecidos,
                   const std::set<std::string>& obrigatorios, const std::string& onde) {
  for (const auto& [nome, valor] : o.items()) {
    if (!conhecidos.count(nome)) Recusa_("campo desconhecido" + onde + ": " + nome);
  }
  for (const auto& nome : obrigatorios) {
    if (!o.contains(nome)) Recusa_("falta o campo " + nome + onde);
  }
}

std::string Texto(const json& o, const std::string& nome, const std::string& onde = "") {
  const json& v = o.at(nome);
  if (!v.is_string()) Recusa_("o campo " + nome + onde + " deve ser um texto");
  std::string s = v.get<std::string>();
  if (s.size() > kCampoMaximo) {
    Recusa_("o campo " + nome + onde + " passa de " + std::to_string(kCampoMaximo) + " bytes");
  }
  return s;
}

Instante Data(const json& o, const std::string& nome) {
  const std::string s = Texto(o, nome);
  const auto t = LeInstante(s);
  if (!t) Recusa_("o campo " + nome + " não é uma data e hora ISO 8601 com fuso: " + s);
  return *t;
}

// Ids are the journal's keys and appear in the results: letters, digits and ". _ : -".
void ConfereId(const std::string& id) {
  if (id.empty() || id.size() > kIdMaximo) {
    Recusa_("id vazio ou com mais de " + std::to_string(kIdMaximo) + " bytes");
  }
  for (const char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == ':' || c == '-';
    if (!ok) Recusa_("id com caractere não permitido (só letras, dígitos e . _ : -)");
  }
}

const std::set<std::string> kComuns{"id", "estacao", "criado", "expira", "tipo"};

Trabalho LeTrabalho(const json& t, const Regras& regras, Instante agora) {
  if (!t.is_object()) Recusa_("o trabalho não é um objeto JSON");
  Trabalho r;
  if (!t.contains("id")) Recusa_("falta o campo id");
  r.id = Texto(t, "id");
  ConfereId(r.id);
  if (!t.contains("tipo")) Recusa_("falta o campo tipo");
  std::string tipo = Texto(t, "tipo");
  std::set<std::string> campos = kComuns, obrigatorios = kComuns;
  if (tipo == "previa") {
    if (!t.contains("de")) Recusa_("falta o campo de (caixinha, cheque ou carteirinha)");
    tipo = Texto(t, "de");
    if (tipo != "caixinha" && tipo != "cheque" && tipo != "carteirinha") {
      Recusa_("prévia só de caixinha, cheque ou carteirinha, não de " + tipo);
    }
    r.ensaio = r.previa = true;
    campos.insert("de");
    obrigatorios.insert("de");
  } else if (tipo == "caixinha" || tipo == "cheque" || tipo == "carteirinha") {
    campos.insert("previa");
  }
  if (tipo == "caixinha") {
    r.tipo = Tipo::Caixinha;
    campos.insert("caixinhas");
    obrigatorios.insert("caixinhas");
  } else if (tipo == "cheque") {
    r.tipo = Tipo::Cheque;
    for (const char* c : {"valor", "data", "numero", "favorecido"}) {
      campos.insert(c);
      obrigatorios.insert(c);
    }
  } else if (tipo == "carteirinha") {
    r.tipo = Tipo::Carteirinha;
    campos.insert({"codigo", "nome"});
    obrigatorios.insert({"codigo", "nome"});
  } else if (tipo == "estado") {
    r.tipo = Tipo::Estado;
  } else if (tipo == "teste") {
    r.tipo = Tipo::Teste;
  } else {
    Recusa_("tipo desconhecido: " + tipo);
  }
  ConfereCampos(t, campos, obrigatorios, "");

  r.estacao = Texto(t, "estacao");
  if (r.estacao != regras.estacao) {
    Recusa_("trabalho para outra estação: " + r.estacao + " (esta é " + regras.estacao + ")");
  }
  r.criado = Data(t, "criado");
  r.expira = Data(t, "expira");
  if (r.expira <= r.criado) Recusa_("expira antes de ser criado");
  if (r.expira - r.criado > regras.validadeMaxima) {
    Recusa_("validade maior que " +
            std::to_string(
                std::chrono::duration_cast<std::chrono::hours>(regras.validadeMaxima).count()) +
            " h");
  }
  if (r.criado > agora + regras.adiantamento) Recusa_("criado no futuro (confira os relógios)");
  if (agora >= r.expira) Recusa_("expirado em " + Texto(t, "expira"));

  if (!r.ensaio && t.contains("previa")) {
    if (!t.at("previa").is_boolean()) Recusa_("o campo previa deve ser true ou false");
    r.previa = t.at("previa").get<bool>();
  }
  switch (r.tipo) {
    case Tipo::Caixinha: {
      const json& lista = t.at("caixinhas");
      if (!lista.is_array() || lista.empty()) Recusa_("caixinhas deve ser uma lista não vazia");
      if (lista.size() > kCaixinhasMaximas) {
        Recusa_("mais de " + std::to_string(kCaixinhasMaximas) + " caixinhas num trabalho");
      }
      for (std::size_t i = 0; i < lista.size(); ++i) {
        const std::string onde = " (caixinha " + std::to_string(i + 1) + ")";
        const json& c = lista[i];
        if (!c.is_object()) Recusa_("a caixinha " + std::to_string(i + 1) + " não é um objeto");
        ConfereCampos(c, {"salao", "codigo", "valor", "prof"}, {"salao", "codigo", "valor", "prof"},
                      onde);
        r.caixinhas.push_back({Texto(c, "salao", onde), Texto(c, "codigo", onde),
                               Texto(c, "valor", onde), Texto(c, "prof", onde)});
      }
      break;
    }
    case Tipo::Cheque:
      r.valor = Texto(t, "valor");
      r.data = Texto(t, "data");
      r.numero = Texto(t, "numero");
      r.favorecido = Texto(t, "favorecido");
      break;
    case Tipo::Carteirinha:
      r.codigo = Texto(t, "codigo");
      r.nome = Texto(t, "nome");
      break;
    case Tipo::Estado:
    case Tipo::Teste:
      break;
  }
  return r;
}

// The id of a text whose signature failed or that cannot be read: for the result only.
std::string IdSeHouver(const std::string& texto) {
  const json t = json::parse(texto, nullptr, false);
  if (t.is_object() && t.contains("id") && t["id"].is_string()) {
    std::string id = t["id"].get<std::string>();
    if (id.size() <= kIdMaximo) return id;
  }
  return {};
}

}  // namespace

std::variant<Trabalho, Recusa> LeEnvelope(std::string_view mensagem, const Regras& regras,
                                          Instante agora) {
  if (mensagem.size() > kEnvelopeMaximo) {
    return Recusa{"", "envelope com mais de " + std::to_string(kEnvelopeMaximo / 1024) + " KB"};
  }
  const json e = json::parse(mensagem, nullptr, false);
  if (e.is_discarded() || !e.is_object()) return Recusa{"", "o envelope não é um objeto JSON"};
  for (const auto& [nome, valor] : e.items()) {
    if (nome != "trabalho" && nome != "assinatura") {
      return Recusa{"", "campo desconhecido no envelope: " + nome};
    }
  }
  if (!e.contains("trabalho") || !e["trabalho"].is_string()) {
    return Recusa{"", "o envelope não traz o trabalho como texto"};
  }
  const std::string texto = e["trabalho"].get<std::string>();
  if (!e.contains("assinatura") || !e["assinatura"].is_string()) {
    return Recusa{IdSeHouver(texto), "o envelope não traz a assinatura"};
  }
  const auto assinatura = DeHex(e["assinatura"].get<std::string>());
  const std::string esperada = regras.hmac(regras.chave, texto);
  if (!assinatura || !IguaisEmTempoConstante(*assinatura, esperada)) {
    return Recusa{IdSeHouver(texto), "assinatura inválida"};
  }
  const json t = json::parse(texto, nullptr, false);
  if (t.is_discarded()) return Recusa{"", "o trabalho não é um texto JSON"};
  try {
    return LeTrabalho(t, regras, agora);
  } catch (const Recusado& r) {
    return Recusa{IdSeHouver(texto), r.motivo};
  }
}

}  // namespace quorvelt::agente
