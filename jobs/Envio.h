#pragma once
// What the jobs tell the journal of where their bytes go and how the delivery ended.

#include <string>

#include "devices/ServicoImpressao.h"
#include "diario/Registro.h"
#include "settings/Armazem.h"

namespace quorvelt {

// The device behind COMn and LPT1 as the store maps it.
std::string EnderecoCom(Armazem& armazem, int porta);
std::string EnderecoLpt1(Armazem& armazem);

// Ends the current printer's document. A server or folder that refused it (nothing of it will
// print) marks the row falhou; a failure half-way leaves it to the call's end (em-duvida); a
// delivery marks it entregue with what the server said of the job.
void EntregaDocumento(ServicoImpressao& s, diario::Registro& registro);

}  // namespace quorvelt
