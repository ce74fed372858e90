// The agent's module entry: the connection, HMAC-SHA256 (OpenSSL), the spool, the secrets, and
// the capture of what a job sent (the library's byte trace, in the process already).

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "adapters/mqtt/Mqtt.h"
#include "adapters/ports/Rastro.h"

namespace quorvelt::agente {

std::string HmacOpenSsl(std::string_view chave, std::string_view dados) {
  unsigned char saida[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (!HMAC(EVP_sha256(), chave.data(), static_cast<int>(chave.size()),
            reinterpret_cast<const unsigned char*>(dados.data()), dados.size(), saida, &n)) {
    return {};
  }
  return std::string(reinterpret_cast<const char*>(saida), n);
}

namespace {

class CapturaDoRastro : public Captura {
 public:
  std::string Bytes() const override { return c_.Bytes(); }
  std::vector<std::string> Paginas() const override { return c_.Paginas(); }

 private:
  CapturaEnviados c_;
};

class ModuloDoAgente final : public ModuloMqtt {
 public:
  std::unique_ptr<Conexao> NovaConexao(const OpcoesConexao& o, Recebedor& r) override {
    return NovaConexaoMosquitto(o, r);
  }
  std::string HmacSha256(std::string_view chave, std::string_view dados) override {
    return HmacOpenSsl(chave, dados);
  }
  std::unique_ptr<Fila> AbreFila(const std::string& pasta, std::string& erro) override {
    return AbreFilaArquivos(pasta, erro);
  }
  std::optional<std::string> LeSegredo(const std::string& arquivo, std::string& erro) override {
    return LeArquivoSecreto(arquivo, erro);
  }
  std::string PastaDeEstado() override { return PastaDeEstadoDoUsuario(); }
  std::unique_ptr<Captura> NovaCaptura() override { return std::make_unique<CapturaDoRastro>(); }
};

}  // namespace

}  // namespace quorvelt::agente

QUORVELT_ENTRADA_MQTT quorvelt::agente::ModuloMqtt* quorvelt_modulo_mqtt(int revisao) {
  static quorvelt::agente::ModuloDoAgente modulo;
  return revisao == quorvelt::agente::kRevisaoMqtt ? &modulo : nullptr;
}
