#include "jobs/LinhasCaixinha.h"

#include "text/Numero.h"
#include "text/Utf8.h"

namespace quorvelt {

namespace {

using T = ItemCaixinha::Tipo;

// The lines both printers share up to the invitation to write a message.
std::vector<ItemCaixinha> Abertura() {
  return {
      {T::Cabecalho},
      {T::Data},
      {T::Regra, '-'},
      {T::Texto, 0, "Obrigado! "},
      {T::Texto},
      {T::Prof, 0, " e sua equipe agradecem o seu "},
      {T::Texto, 0, "reconhecimento e espera satisfaze-lo"},
      {T::Texto, 0, "cada vez melhor! "},
      {T::Texto},
      {T::Texto, 0, "Deixe aqui sua mensagem..."},
  };
}

ModeloCaixinha FazEpson() {
  ModeloCaixinha m{36, Abertura()};
  // The Epson's paper gets room to write between the rules.
  for (int i = 0; i < 4; ++i) {
    m.itens.push_back({T::Texto});
    m.itens.push_back({T::Regra, '_'});
  }
  m.itens.insert(m.itens.end(), {{T::Texto}, {T::Texto}, {T::Regra, '='}, {T::Texto}});
  return m;
}

ModeloCaixinha FazSerial() {
  ModeloCaixinha m{40, Abertura()};
  for (int i = 0; i < 4; ++i) m.itens.push_back({T::Regra, '_'});
  m.itens.insert(m.itens.end(), {{T::Texto}, {T::Regra, '='}, {T::Texto}});
  return m;
}

// Two digits of a clock reading; a negative reading shows as "00".
std::string DoisDigitosNegativoZero(int v) {
  const int n = v < 0 ? 0 : v % 100;
  return {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

// Left part, blanks, right part, exactly `largura` characters; nothing when they do not fit.
std::optional<std::string> Justifica(const std::string& esquerda, const std::string& direita,
                                     std::size_t largura) {
  const std::size_t usado = utf8::Comprimento(esquerda) + utf8::Comprimento(direita);
  if (usado > largura) return std::nullopt;
  return esquerda + std::string(largura - usado, ' ') + direita;
}

}  // namespace

const ModeloCaixinha& ModeloEpson() {
  static const ModeloCaixinha m = FazEpson();
  return m;
}

const ModeloCaixinha& ModeloSerial() {
  static const ModeloCaixinha m = FazSerial();
  return m;
}

std::string HoraCaixinha(const DataHora& agora, const std::string& separador) {
  return DoisDigitosNegativoZero(agora.hora) + separador + DoisDigitosNegativoZero(agora.minuto) +
         separador + DoisDigitosNegativoZero(agora.segundo);
}

CarimboCaixinha Carimbo(Relogio& relogio, Localidade& localidade) {
  const DataHora agora = relogio.Agora();
  return {localidade.DataCurta(agora), HoraCaixinha(agora, localidade.SeparadorHora()),
          localidade.SeparadorMilhar(), localidade.SeparadorDecimal()};
}

std::optional<std::vector<std::string>> LinhasCaixinha(const ModeloCaixinha& modelo,
                                                       const TextosCaixinha& textos,
                                                       const CarimboCaixinha& carimbo) {
  // A stray byte becomes one replacement character before the texts are put side by side: a
  // name ending in a lead byte and a code starting with continuation bytes would otherwise
  // join into one character, and the header would come out short of the paper's width.
  const std::string salao = utf8::Valido(utf8::SemControles(textos.vNomeSalao));
  const std::string codigo = utf8::Valido(utf8::SemControles(textos.vCodDempio));
  const std::string prof = utf8::Valido(utf8::SemControles(textos.vProf));
  // Read as the check reads an amount, through the four-decimal currency value; a blank amount
  // is zero, any other text must be a number whole.
  const Decimal lido = SoBrancos(textos.vValor) ? Decimal{} : LeValorCompleto(textos.vValor);
  const std::string valor =
      "R$ " + FormataValor(ArredondaQuatro(lido), carimbo.milhar, carimbo.decimal);

  std::vector<std::string> linhas;
  linhas.reserve(modelo.itens.size());
  for (const auto& item : modelo.itens) {
    switch (item.tipo) {
      case T::Cabecalho: {
        auto l = Justifica(salao, codigo, modelo.largura);
        if (!l) return std::nullopt;
        linhas.push_back(std::move(*l));
        break;
      }
      case T::Data: {
        auto l = Justifica(carimbo.data + "  " + carimbo.hora, valor, modelo.largura);
        if (!l) return std::nullopt;
        linhas.push_back(std::move(*l));
        break;
      }
      case T::Regra:
        linhas.emplace_back(modelo.largura, item.caractere);
        break;
      case T::Prof:
        linhas.push_back(prof + item.texto);
        break;
      case T::Texto:
        linhas.emplace_back(item.texto);
        break;
    }
  }
  return linhas;
}

}  // namespace quorvelt
