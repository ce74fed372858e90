#pragma once
// The pieces of the agent's module (quorvelt/mqtt.so), each in its file.

#include <memory>
#include <string>
#include <string_view>

#include "agente/Modulo.h"

namespace quorvelt::agente {

std::unique_ptr<Conexao> NovaConexaoMosquitto(const OpcoesConexao& o, Recebedor& r);
std::unique_ptr<Fila> AbreFilaArquivos(const std::string& pasta, std::string& erro);
std::optional<std::string> LeArquivoSecreto(const std::string& arquivo, std::string& erro);
std::string PastaDeEstadoDoUsuario();
std::string HmacOpenSsl(std::string_view chave, std::string_view dados);

}  // namespace quorvelt::agente
