#include "devices/ConsultaEstado.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "devices/PortaParalela.h"
#include "devices/PortaSerial.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "settings/Armazem.h"
#include "text/Utf8.h"

namespace quorvelt {

bool FalaEscPos(Armazem& armazem, const std::string& porta) {
  std::string v = utf8::SemBrancos(armazem.Le(kSecaoEstado, porta, "nenhum"));
  for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return v == "escpos";
}

int EsperaCups(Armazem& armazem) {
  const std::string t = utf8::SemBrancos(armazem.Le(kSecaoEstado, kChaveEsperaCups, "0"));
  int s = 0;
  const auto [fim, ec] = std::from_chars(t.data(), t.data() + t.size(), s);
  if (ec != std::errc() || fim != t.data() + t.size() || s < 0) return 0;
  return std::min(s, 3600);
}

Pergunta PerguntaDe(PortaSerial& porta) {
  return [&porta](std::string_view p, std::size_t m, std::chrono::milliseconds prazo) {
    return porta.Pergunta(p, m, prazo);
  };
}

Pergunta PerguntaDe(PortaParalela& porta) {
  return [&porta](std::string_view p, std::size_t m, std::chrono::milliseconds prazo) {
    return porta.Pergunta(p, m, prazo);
  };
}

std::optional<Leitura> PerguntaEscPos(const Pergunta& pergunta, std::chrono::milliseconds prazo) {
  RespostasEscPos r;
  std::optional<std::uint8_t>* alvos[] = {&r.impressora, &r.offline, &r.papel};
  for (std::size_t i = 0; i < std::size(kPerguntasEscPos); ++i) {
    const char pedido[] = {static_cast<char>(escpos::kDle), static_cast<char>(escpos::kEot),
                           static_cast<char>(kPerguntasEscPos[i])};
    // One byte answers each question; the bound on the read keeps a chattering device from
    // filling memory.
    const auto resposta = pergunta(std::string_view(pedido, sizeof pedido), 1, prazo);
    if (!resposta) return std::nullopt;
    if (resposta->empty()) break;
    *alvos[i] = static_cast<std::uint8_t>(resposta->back());
  }
  return LeEscPos(r, std::chrono::system_clock::now());
}

namespace {

Leitura Pergunta1(const Pergunta& pergunta, const std::string& onde,
                  std::chrono::milliseconds prazo, int numero) {
  const auto l = PerguntaEscPos(pergunta, prazo);
  if (!l) {
    throw Falha(numero, erro::Mensagem(numero) + ": a porta " + onde +
                            " não lê as respostas da impressora; para imprimir sem perguntar o "
                            "estado, grave \"nenhum\" em Estado/" +
                            onde);
  }
  return *l;
}

std::optional<std::string> Aviso(const Leitura& l, const std::string& onde) {
  if (DecideAntes(l) == Acao::Avisa) return Descreve(l, onde);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ConfereAntes(const Pergunta& pergunta, const std::string& onde,
                                        std::chrono::milliseconds prazo) {
  const Leitura l = Pergunta1(pergunta, onde, prazo, erro::kNaoPronta);
  if (DecideAntes(l) == Acao::Recusa) {
    throw Falha(erro::kNaoPronta, erro::Mensagem(erro::kNaoPronta) + ": " + Descreve(l, onde));
  }
  return Aviso(l, onde);
}

std::optional<std::string> ConfereDepois(const Pergunta& pergunta, const std::string& onde,
                                         std::chrono::milliseconds prazo) {
  const Leitura l = Pergunta1(pergunta, onde, prazo, erro::kIncompleto);
  if (DecideAntes(l) == Acao::Recusa) {
    throw Falha(erro::kIncompleto, erro::Mensagem(erro::kIncompleto) + ": " + Descreve(l, onde));
  }
  return Aviso(l, onde);
}

}  // namespace quorvelt
