// QR codes as the printer draws them for GS ( k: encoded by libqrencode, each module a square
// of dots, with the four-module quiet zone around it.

#include <memory>

#include "twin/preview/Bibliotecas.h"
#include "twin/preview/Interno.h"

namespace quorvelt::previa::interno {

Desenho Qr(std::string_view dados, int modulo, char correcao, std::string& erro) {
  if (dados.empty()) {
    erro = "QR sem dados";
    return {};
  }
  // The largest symbol holds 7 089 digits; past that nothing encodes.
  if (dados.size() > 7089) {
    erro = "QR de " + std::to_string(dados.size()) + " bytes: maior que o símbolo mais largo";
    return {};
  }
  const QRecLevel nivel = correcao == 'H'   ? QR_ECLEVEL_H
                          : correcao == 'Q' ? QR_ECLEVEL_Q
                          : correcao == 'M' ? QR_ECLEVEL_M
                                            : QR_ECLEVEL_L;
  const Qrencode* qrencode = QrencodeCarregada(erro);
  if (!qrencode) return {};
  std::unique_ptr<QRcode, void (*)(QRcode*)> qr(
      qrencode->encodeData(static_cast<int>(dados.size()),
                           reinterpret_cast<const unsigned char*>(dados.data()), 0, nivel),
      qrencode->free);
  if (!qr) {
    erro = "os dados não cabem num QR com essa correção";
    return {};
  }
  const int lado = (qr->width + 8) * modulo;
  Desenho d(lado, lado);
  if (d.Vazio()) {
    erro = "QR grande demais para desenhar";
    return d;
  }
  for (int y = 0; y < qr->width; ++y) {
    for (int x = 0; x < qr->width; ++x) {
      if (qr->data[y * qr->width + x] & 1)
        d.Retangulo((x + 4) * modulo, (y + 4) * modulo, modulo, modulo);
    }
  }
  return d;
}

}  // namespace quorvelt::previa::interno
