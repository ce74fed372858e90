#include "settings/Chaves.h"

#include <gtest/gtest.h>

#include <string>

#include "control/ModPrint.h"
#include "tests/control/Salao.h"
#include "tests/fakes/Fakes.h"

namespace quorvelt {
namespace {

TEST(Chaves, AchadasEmQualquerCaixaENumeradasSoDentroDaFamilia) {
  struct Caso {
    const char* secao;
    const char* chave;
    const char* linha;  // the row's key as documented, or "" for none
  };
  const Caso casos[] = {
      {"Impressora", "Caixinha", "Caixinha"},
      {"impressora", "LISTA DE CHEQUE", "Lista de Cheque"},
      {"Portas", "COM1", "COM1 … COM16"},
      {"portas", "com16", "COM1 … COM16"},
      {"Portas", "COM17", ""},
      {"Portas", "COM0", ""},
      {"Portas", "COM01", ""},
      {"Portas", "COM", ""},
      {"Portas", "COM1x", ""},
      {"Portas", "LPT1", "LPT1"},
      {"Estado", "COM4", "COM1 … COM4"},
      {"Estado", "COM5", ""},
      {"Estado", "EsperaCups", "EsperaCUPS"},
      {"Salao", "Caixinha", ""},
      {"", "Caixinha", ""},
  };
  for (const Caso& c : casos) {
    const Chave* achada = ProcuraChave(c.secao, c.chave);
    EXPECT_EQ(achada ? NomeChave(*achada) : "", c.linha) << c.secao << "/" << c.chave;
  }
}

TEST(Chaves, ValorConferidoPeloTipo) {
  struct Caso {
    const char* secao;
    const char* chave;
    const char* valor;
    bool cabe;
  };
  const Caso casos[] = {
      {"Impressora", "Caixinha", "0", true},
      {"Impressora", "Caixinha", "1", true},
      {"Impressora", "Caixinha", "2", false},
      {"Impressora", "Caixinha", "01", false},
      {"Impressora", "Caixinha", " 1", false},
      {"Impressora", "Caixinha", "", false},
      {"Impressora", "Lista de Cheque", "2", true},
      {"ImpCart", "Tipo", "3", true},
      {"ImpCart", "Tipo", "4", false},
      {"ImpCart", "Tipo", "x", false},
      {"Salao", "Serial", "-1", true},
      {"Salao", "Serial", "16", true},
      {"Salao", "Serial", "0", false},
      {"Salao", "Serial", "17", false},
      {"Salao", "Serial", "COM1", false},
      {"Salao", "FlaCaixinha", "S", true},
      {"Salao", "FlaCaixinha", "N", true},
      {"Salao", "FlaCaixinha", "s", false},
      {"Salao", "FlaCaixinha", "Sim", false},
      {"Portas", "COM1", "/dev/ttyUSB0", true},
      {"Portas", "COM1", "socket://10.0.0.5:4001", true},
      {"Portas", "COM1", "rfc2217://[::1]:2217", true},
      {"Portas", "COM1", "ttyUSB0", false},
      {"Portas", "COM1", "socket://host", false},
      {"Portas", "COM1", "socket://:9100", false},
      {"Portas", "COM1", "socket://h:70000", false},
      {"Portas", "LPT1", "socket://127.0.0.1:9100", true},
      {"Portas", "LPT1", "rfc2217://127.0.0.1:2217", false},
      {"Sistema", "Impressoras", "", true},
      {"Sistema", "Impressoras", "/srv/impressoras", true},
      {"Sistema", "Impressoras", "impressoras", false},
      {"Estado", "COM2", "escpos", true},
      {"Estado", "LPT1", "nenhum", true},
      {"Estado", "COM2", "sim", false},
      {"Estado", "EsperaCUPS", "3600", true},
      {"Estado", "EsperaCUPS", "3601", false},
      {"Estado", "EsperaCUPS", "-1", false},
      {"Agente", "Broker", "mqtts://corretor.salao:8883", true},
      {"Agente", "Broker", "mqtt://127.0.0.1:1883", true},
      {"Agente", "Broker", "tcp://127.0.0.1:1883", false},
      {"Agente", "Broker", "mqtt://", false},
      {"Agente", "ArquivoChave", "/etc/quorvelt/balcao01.chave", true},
      {"Agente", "ArquivoChave", "balcao01.chave", false},
      {"Agente", "Certificado", "", true},
      {"Agente", "Prazo", "120", true},
      {"Agente", "Protocolo", "5", true},
      {"Agente", "Protocolo", "311", true},
      {"Agente", "Protocolo", "3.1.1", false},
      {"Agente", "Prazo", "dois minutos", false},
  };
  for (const Caso& c : casos) {
    const Chave* k = ProcuraChave(c.secao, c.chave);
    ASSERT_NE(k, nullptr) << c.secao << "/" << c.chave;
    const auto motivo = ConfereValor(*k, c.valor);
    EXPECT_EQ(!motivo.has_value(), c.cabe) << c.secao << "/" << c.chave << "=" << c.valor;
    if (motivo) {
      EXPECT_FALSE(motivo->empty());
    }
  }
}

TEST(Chaves, AMaisProximaDeUmErroDeDigitacao) {
  EXPECT_EQ(ChaveMaisProxima("Impressora", "Caixnha"), "Impressora/Caixinha");
  EXPECT_EQ(ChaveMaisProxima("impresora", "cheque"), "Impressora/Cheque");
  EXPECT_EQ(ChaveMaisProxima("Portas", "COM17"), "Portas/COM1");
  EXPECT_EQ(ChaveMaisProxima("Estado", "EsperaCups2"), "Estado/EsperaCUPS");
  EXPECT_EQ(ChaveMaisProxima("Salao", "FlaCaxinha"), "Salao/FlaCaixinha");
}

// Every key the component reads or writes, from start-up through each method and the dialog's
// save, is one of the table's: a key added to the code must be added to the table (and so to
// the guides, which a test holds to the table).
TEST(Chaves, TodaChaveQueOComponenteUsaEstaNaTabela) {
  fakes::Bancada b;
  teste::PreparaSalao(b, {{"Estado/COM1", "nenhum"}, {"Estado/EsperaCUPS", "0"}});
  {
    ModPrint m = ModPrintInterno::Cria(b.plataforma);
    for (const char* cheque : {"0", "1"}) {
      b.armazem.valores[{"Impressora", "Cheque"}] = cheque;
      m.mSubImprimeCheque("12.50", "20270105", "1", "SALAO");
    }
    for (const char* caixinha : {"0", "1"}) {
      b.armazem.valores[{"Impressora", "Caixinha"}] = caixinha;
      m.mSubImpCaixinha_inicia();
      m.mSubImpCaixinha_print("Salao", "001", "12.50", "Ana");
      m.mSubImpCaixinha_finaliza();
    }
    for (const char* tipo : {"0", "1", "2", "3"}) {
      b.armazem.valores[{"ImpCart", "Tipo"}] = tipo;
      m.mSubImprimeCarteirinha("000125", "ANA");
    }
    m.mActive();
  }
  std::set<std::string> vistas;
  for (const std::string& linha : b.armazem.chamadas) {
    const auto espaco = linha.find(' ');
    const auto barra = linha.find('/');
    ASSERT_NE(barra, std::string::npos) << linha;
    const std::string secao = linha.substr(espaco + 1, barra - espaco - 1);
    const std::string chave = linha.substr(barra + 1, linha.find('=') - barra - 1);
    vistas.insert(secao + "/" + chave);
  }
  EXPECT_GE(vistas.size(), 8u);
  for (const std::string& k : vistas) {
    const auto barra = k.find('/');
    EXPECT_NE(ProcuraChave(k.substr(0, barra), k.substr(barra + 1)), nullptr)
        << k << " falta na tabela de chaves (settings/Chaves.cpp)";
  }
}

}  // namespace
}  // namespace quorvelt
