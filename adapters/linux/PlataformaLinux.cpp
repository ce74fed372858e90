// The Linux platform: the real adapters behind every port, made once per thread that creates
// controls. A host's threads each get their own store handle, printer service (with its current
// printer and open documents) and parallel port, as they each have their own shared settings.

#include <memory>

#include "adapters/linux/AmbienteSistema.h"
#include "adapters/linux/Operadores.h"
#include "adapters/store/ArmazemIni.h"
#include "adapters/system/Fabricas.h"
#include "control/ModPrint.h"

namespace quorvelt {

namespace {

struct PlataformaLinux {
  ArmazemIni armazem;
  std::unique_ptr<ServicoImpressao> impressoras = NovoServicoImpressao(armazem);
  std::unique_ptr<PortaParalela> paralela = NovaPortaParalela(armazem);
  OperadorAuto operador;
  LacoEventosQt eventos;
  CursorQt cursor;
  RelogioSistema relogio;
  LocalidadeSistema localidade;
  std::unique_ptr<DialogoParametros> dialogo;
  // The thread's own connection to the user's journal, opened at its first document.
  std::unique_ptr<diario::Acesso> diario = NovoAcessoDiario(armazem);
  Plataforma plataforma;

  // The dialog needs the platform it belongs to; it is made when first opened.
  class DialogoTardio : public DialogoParametros {
   public:
    explicit DialogoTardio(PlataformaLinux& p) : p_(p) {}
    void Abre() override {
      if (!p_.dialogo) p_.dialogo = NovoDialogo(p_.plataforma);
      p_.dialogo->Abre();
    }

   private:
    PlataformaLinux& p_;
  } tardio{*this};

  PlataformaLinux()
      : plataforma{armazem,     *impressoras,
                   *paralela,   operador,
                   eventos,     cursor,
                   relogio,     localidade,
                   tardio,      [this] { return NovaPortaSerial(armazem); },
                   diario.get()} {}
};

// The same adapters over a store, an operator and a dialog of the caller's.
struct PlataformaSistema {
  std::unique_ptr<ServicoImpressao> impressoras;
  std::unique_ptr<PortaParalela> paralela;
  LacoEventosQt eventos;
  CursorQt cursor;
  RelogioSistema relogio;
  LocalidadeSistema localidade;
  std::unique_ptr<diario::Acesso> diario;
  Plataforma plataforma;

  PlataformaSistema(Armazem& a, Operador& operador, DialogoParametros& dialogo)
      : impressoras(NovoServicoImpressao(a)),
        paralela(NovaPortaParalela(a)),
        diario(NovoAcessoDiario(a)),
        plataforma{
            a,           *impressoras, *paralela,  operador, eventos,
            cursor,      relogio,      localidade, dialogo,  [&a] { return NovaPortaSerial(a); },
            diario.get()} {}
};

}  // namespace

Plataforma& PlataformaPadrao() {
  thread_local PlataformaLinux p;
  return p.plataforma;
}

std::shared_ptr<Plataforma> NovaPlataformaSistema(Armazem& armazem, Operador& operador,
                                                  DialogoParametros& dialogo) {
  auto p = std::make_shared<PlataformaSistema>(armazem, operador, dialogo);
  return std::shared_ptr<Plataforma>(p, &p->plataforma);
}

}  // namespace quorvelt
