// modprint diario: the journal of documents, newest first (--desde, --estado, --json), and the
// operator's answer to a doubt after looking at the printer (resolve ID impresso|nao-impresso).

#include <cstdint>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>

#include "app/modprint/Verbos.h"
#include "control/ModPrint.h"
#include "diario/Registro.h"
#include "platform/Falha.h"
#include "text/Utf8.h"

namespace quorvelt::cli {
namespace {

using diario::Documento;

const Verbo& Este() {
  return VerboChamado("diario");
}

std::optional<std::int64_t> Inteiro(const std::string& t) {
  if (t.empty() || t.size() > 15) return std::nullopt;
  std::int64_t v = 0;
  for (const char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

// "2027-01-04", "2027-01-04 10:00" (local time), "20270104", or a span back from now: "12h",
// "7d". Milliseconds since 1970.
std::optional<std::int64_t> Desde(const std::string& t, std::int64_t agora) {
  if (t.size() >= 2 && (t.back() == 'h' || t.back() == 'd')) {
    const auto n = Inteiro(t.substr(0, t.size() - 1));
    if (!n || *n > 1'000'000) return std::nullopt;
    return agora - *n * (t.back() == 'h' ? 3'600'000 : 86'400'000);
  }
  std::string d = t, hora;
  if (const auto espaco = t.find(' '); espaco != std::string::npos) {
    d = t.substr(0, espaco);
    hora = t.substr(espaco + 1);
  }
  if (d.size() == 10 && d[4] == '-' && d[7] == '-')
    d = d.substr(0, 4) + d.substr(5, 2) + d.substr(8, 2);
  const auto ano = Inteiro(d.substr(0, 4)), mes = Inteiro(d.size() == 8 ? d.substr(4, 2) : "");
  const auto dia = Inteiro(d.size() == 8 ? d.substr(6, 2) : "");
  if (d.size() != 8 || !ano || !mes || !dia || *mes < 1 || *mes > 12 || *dia < 1 || *dia > 31)
    return std::nullopt;
  std::tm tm{};
  tm.tm_year = static_cast<int>(*ano) - 1900;
  tm.tm_mon = static_cast<int>(*mes) - 1;
  tm.tm_mday = static_cast<int>(*dia);
  tm.tm_isdst = -1;
  if (!hora.empty()) {
    const auto h = Inteiro(hora.size() == 5 && hora[2] == ':' ? hora.substr(0, 2) : "");
    const auto m = Inteiro(hora.size() == 5 ? hora.substr(3, 2) : "");
    if (!h || !m || *h > 23 || *m > 59) return std::nullopt;
    tm.tm_hour = static_cast<int>(*h);
    tm.tm_min = static_cast<int>(*m);
  }
  const std::time_t s = std::mktime(&tm);
  if (s == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<std::int64_t>(s) * 1000;
}

std::string Json(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string r = "\"";
  for (const char c : utf8::Valido(std::string(s))) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      r += '\\';
      r += c;
    } else if (b < 0x20 || b == 0x7f) {
      r += "\\u00";
      r += kHex[b >> 4];
      r += kHex[b & 0xf];
    } else {
      r += c;
    }
  }
  return r + "\"";
}

void Texto(diario::Acesso& a, const Documento& d) {
  std::cout << d.id << "  " << a.Data(d.quando) << " " << a.Hora(d.quando) << "  "
            << diario::Nome(d.tipo) << "  " << diario::Nome(d.estado) << "  "
            << Visivel(d.aparelho.empty() ? "?" : d.aparelho);
  if (!d.endereco.empty()) std::cout << " (" << Visivel(d.endereco) << ")";
  std::cout << "  " << Visivel(d.resumo);
  if (!d.chave.empty()) std::cout << "  chave " << Visivel(d.chave);
  if (d.anterior != 0) std::cout << "  de novo do nº " << d.anterior;
  if (!d.trabalho.empty()) std::cout << "  trabalho " << Visivel(d.trabalho);
  if (!d.motivo.empty()) std::cout << "  motivo: " << Visivel(d.motivo);
  std::cout << "\n";
}

void EmJson(diario::Acesso& a, const Documento& d, bool primeiro) {
  std::cout << (primeiro ? "" : ",\n") << "  {\"id\": " << d.id
            << ", \"chave\": " << (d.chave.empty() ? "null" : Json(d.chave))
            << ", \"tipo\": " << Json(diario::Nome(d.tipo))
            << ", \"estado\": " << Json(diario::Nome(d.estado))
            << ", \"aparelho\": " << Json(d.aparelho) << ", \"endereco\": " << Json(d.endereco)
            << ", \"quando\": " << Json(a.Data(d.quando) + " " + a.Hora(d.quando))
            << ", \"quando_ms\": " << d.quando << ", \"mudou_ms\": " << d.mudou
            << ", \"digesto\": " << Json(d.digesto) << ", \"resumo\": " << Json(d.resumo)
            << ", \"motivo\": " << Json(d.motivo) << ", \"trabalho\": " << Json(d.trabalho)
            << ", \"anterior\": " << (d.anterior ? std::to_string(d.anterior) : "null")
            << ", \"pid\": " << d.processo.pid << "}";
}

int Resolve(diario::Diario& d, const std::vector<std::string>& args) {
  if (args.size() != 3) return ErroDeUso(Este(), "resolve leva ID e impresso ou nao-impresso");
  const auto id = Inteiro(args[1]);
  if (!id || *id == 0) return ErroDeUso(Este(), "o ID é o número do documento no diário");
  if (args[2] != "impresso" && args[2] != "nao-impresso")
    return ErroDeUso(Este(), "a resposta é impresso ou nao-impresso");
  const bool impresso = args[2] == "impresso";
  if (!d.Resolve(*id, impresso)) {
    std::cerr << "modprint diario: não há documento nº " << *id << " no diário\n";
    return kFalso;
  }
  std::cout << "diário nº " << *id << ": " << (impresso ? "confirmado" : "falhou")
            << (impresso ? " (impresso, segundo o operador)\n"
                         : " (não saiu, segundo o operador: com chave, sai de novo)\n");
  return kOk;
}

int Roda(const std::vector<std::string>& args) {
  diario::Filtro filtro;
  bool json = false;
  std::optional<std::string> desde;
  const bool resolve = !args.empty() && args[0] == "resolve";
  for (std::size_t i = 0; !resolve && i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool temValor = i + 1 < args.size();
    if (a == "--json") {
      json = true;
    } else if (a == "--estado" && temValor) {
      filtro.estado = diario::EstadoDoNome(args[++i]);
      if (!filtro.estado)
        return ErroDeUso(Este(), "estado desconhecido: " + Visivel(args[i]) +
                                     " (preparado, enviando, entregue, confirmado, falhou, "
                                     "em-duvida)");
    } else if (a == "--desde" && temValor) {
      desde = args[++i];
    } else if (a == "--limite" && temValor) {
      const auto n = Inteiro(args[++i]);
      if (!n || *n == 0 || *n > 1'000'000) return ErroDeUso(Este(), "--limite leva um número");
      filtro.limite = static_cast<std::size_t>(*n);
    } else {
      return ErroDeUso(Este(), "argumento desconhecido: " + Visivel(a));
    }
  }
  diario::Acesso* acesso = PlataformaPadrao().diario;
  if (!acesso) {
    std::cerr << "modprint diario: este programa não tem diário de documentos\n";
    return kFalso;
  }
  try {
    diario::Diario& d = acesso->Abre();
    if (resolve) return Resolve(d, args);
    if (desde) {
      filtro.desde = Desde(*desde, d.Agora());
      if (!filtro.desde)
        return ErroDeUso(Este(), "--desde leva aaaa-mm-dd [hh:mm], aaaammdd, Nh ou Nd");
    }
    const auto linhas = d.registros().Lista(filtro);
    if (json) {
      std::cout << "[";
      for (std::size_t i = 0; i < linhas.size(); ++i) {
        if (i == 0) std::cout << "\n";
        EmJson(*acesso, linhas[i], i == 0);
      }
      std::cout << (linhas.empty() ? "]\n" : "\n]\n");
    } else {
      for (const auto& l : linhas) Texto(*acesso, l);
    }
    return kOk;
  } catch (const Falha& f) {
    std::cerr << "modprint diario: " << utf8::SemControles(f.descricao()) << "\n";
    return kFalso;
  }
}

const Registro r{
    {"diario",
     "[--desde QUANDO] [--estado ESTADO] [--limite N] [--json] | resolve ID impresso|nao-impresso",
     "os últimos documentos do diário; a resposta do operador a uma dúvida",
     "Lista os documentos do diário, do mais novo ao mais velho (50, ou --limite N): número,\n"
     "data e hora, tipo, estado (preparado, enviando, entregue, confirmado, falhou,\n"
     "em-duvida), aparelho e endereço, resumo, chave, trabalho do servidor e motivo.\n"
     "--desde aaaa-mm-dd [hh:mm], aaaammdd, Nh ou Nd: só os escritos desde então;\n"
     "--estado ESTADO: só os desse estado; --json: um vetor JSON, um objeto por documento.\n"
     "resolve ID impresso|nao-impresso: a resposta do operador depois de olhar a\n"
     "impressora; impresso deixa o documento confirmado, nao-impresso deixa-o falhou (com\n"
     "chave, a próxima chamada imprime de novo). O diário é\n"
     "$XDG_STATE_HOME/quorvelt/diario.sqlite (~/.local/state/quorvelt/diario.sqlite).",
     Roda}};

}  // namespace
}  // namespace quorvelt::cli
