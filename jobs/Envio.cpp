#include "jobs/Envio.h"

#include "platform/Erros.h"
#include "platform/Falha.h"

namespace quorvelt {

std::string EnderecoCom(Armazem& armazem, int porta) {
  if (porta < 1 || porta > 4) return {};
  return armazem.Le("Portas", "COM" + std::to_string(porta),
                    "/dev/ttyS" + std::to_string(porta - 1));
}

std::string EnderecoLpt1(Armazem& armazem) {
  return armazem.Le("Portas", "LPT1", "/dev/lp0");
}

void EntregaDocumento(ServicoImpressao& s, diario::Registro& registro) {
  try {
    s.EndDoc();
  } catch (const Falha& f) {
    // Held and cancelled, or refused before it was taken: it will not come out.
    if (f.numero() == erro::kNaoSaiu || f.numero() == erro::kNaoPronta)
      registro.Falhou(f.descricao());
    throw;
  }
  registro.Entregue(s.UltimaEntrega());
}

}  // namespace quorvelt
