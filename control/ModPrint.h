#pragma once
// ModPrint: the component's one public class. The host creates it (start-up loads the shared
// print settings and may ask the operator once) and calls its eight methods.

#include <memory>
#include <string>
#include <thread>

#include "devices/Plataforma.h"
#include "jobs/Caixinha.h"

namespace quorvelt {

// A control belongs to the thread that created it: called from any other, every method
// answers False (AbreParametro throws Falha) and touches nothing.
class ModPrint {
 public:
  // Binds to this thread's Linux platform (printers, serial ports, store, operator).
  ModPrint();
  // Binds to the given platform, which must outlive the control.
  explicit ModPrint(Plataforma& plataforma);
  ~ModPrint();
  ModPrint(const ModPrint&) = delete;
  ModPrint& operator=(const ModPrint&) = delete;

  bool mActive();
  void AbreParametro();
  bool mSubImpCaixinha();
  bool mSubImpCaixinha_inicia();
  bool mSubImpCaixinha_print(const std::string& vNomeSalao, const std::string& vCodDempio,
                             const std::string& vValor, const std::string& vProf);
  bool mSubImpCaixinha_finaliza();
  bool mSubImprimeCarteirinha(const std::string& vCodigo, const std::string& vNome);
  bool mSubImprimeCheque(const std::string& vValor, const std::string& vtxtData,
                         const std::string& vNumCheque, const std::string& gRazaoSocSalao);

  const std::string& vImpAnterior() const { return caixinha_.vImpAnterior; }
  const std::string& vTextoCaixinha() const { return caixinha_.vTextoCaixinha; }
  PortaSerial& Comm1() { return *comm1_; }
  // Whether the calling thread is the one that created the control.
  bool NaThreadDeCriacao() const { return std::this_thread::get_id() == dono_; }

 private:
  void Inicia();

  std::thread::id dono_ = std::this_thread::get_id();
  Plataforma& p_;
  std::unique_ptr<PortaSerial> comm1_;
  EstadoCaixinha caixinha_;
};

// The calling thread's Linux platform (defined by the adapters library).
Plataforma& PlataformaPadrao();

}  // namespace quorvelt
