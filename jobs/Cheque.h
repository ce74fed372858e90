#pragma once
// The check job: a serial check printer stream, or the page on the printer "ImpChq". The
// builders below turn the host's texts into the exact device output as values; ImprimeCheque
// pushes them through the ports.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/Plataforma.h"
#include "diario/Registro.h"
#include "settings/Retrato.h"
#include "text/Numero.h"

namespace quorvelt {

// The locale's separators as the check uses them.
struct Separadores {
  std::string milhar = ".";
  std::string decimal = ",";
  std::string data = "/";
};

// The amount in figures: "(" amount ")" formatted "#,##0.00" from the amount taken to centavos
// (halves away from zero, as the words), right-aligned in 18 characters, then every "," and "."
// swapped. An amount too long for 18 characters widens the field instead of losing characters.
std::string CampoValor(Moeda valor, const Separadores& sep);

// The serial check printer's stream: every Output in order. The three line feeds after the
// figures are three writes, the rest one write per piece.
std::vector<std::string> FluxoSerial(Moeda valor, std::string_view razaoSocial,
                                     const DataHora& hoje, const std::array<std::string, 12>& meses,
                                     const Separadores& sep);

// One text on the check page: the font size when it changes, the position in centimetres.
struct ItemPagina {
  std::optional<double> fonte;
  double y = 0, x = 0;
  std::string texto;
  bool operator==(const ItemPagina&) const = default;
};

// The page's items in order. The "BOM P/: " item comes only when `vtxtData` differs from
// today's "yyyyMMdd"; its date failing to read is a Falha (erro::kDataInvalida).
std::vector<ItemPagina> ItensPagina(Moeda valor, std::string_view vtxtData,
                                    std::string_view razaoSocial, const DataHora& hoje,
                                    const std::array<std::string, 12>& meses,
                                    const Separadores& sep);

// Today as "yyyyMMdd".
std::string AnoMesDia(const DataHora& d);

// The good-for date of `vtxtData` ("yyyyMMdd": year, month and day read each as a whole
// number), as dd, mm and yy joined by `separador`. A month or day out of range rolls over as
// on a calendar (month 13 is January of the next year, day 0 the last day of the month
// before). Characters that are no number, or a date that rolls out of the years 1 to 9999, are a
// Falha (erro::kDataInvalida).
std::string DataBomPara(std::string_view vtxtData, std::string_view separador);

// "Erro na impressão do cheque :" with the error number in ten digits, and the description on a
// second line when there is one.
std::string MensagemFalha(int numero, std::string_view descricao);

// `registro` is told of the check's first byte and of what the device said after the last.
bool ImprimeCheque(Plataforma& p, const Retrato& r, PortaSerial& comm, const std::string& vValor,
                   const std::string& vtxtData, const std::string& vNumCheque,
                   const std::string& gRazaoSocSalao,
                   diario::Registro& registro = diario::SemRegistro());

}  // namespace quorvelt
