#include "devices/Verificacao.h"

#include <algorithm>

#include "devices/ConsultaEstado.h"
#include "devices/EnviaSerial.h"
#include "devices/Plataforma.h"
#include "platform/Falha.h"
#include "settings/Chaves.h"
#include "text/Utf8.h"

namespace quorvelt {

namespace {

ItemVerificacao Ok(std::string texto) {
  return {Nota::Ok, std::move(texto), {}};
}

// A status reading as an item: refused is a falha, a notice an aviso.
ItemVerificacao DaLeitura(const std::string& prefixo, const Leitura& l, const std::string& onde) {
  const Acao a = DecideAntes(l);
  const Nota n = a == Acao::Recusa ? Nota::Falha : a == Acao::Avisa ? Nota::Aviso : Nota::Ok;
  return {n, prefixo + Descreve(l, onde), Conserto(l, onde)};
}

ItemVerificacao SemResposta(const std::string& nome, const std::string& porta) {
  return {Nota::Falha, nome + ": a porta " + porta + " não lê as respostas da impressora",
          "para imprimir sem perguntar o estado, grave \"nenhum\" em Estado/" + porta +
              " (modprint config Estado " + porta + " nenhum)"};
}

std::string Abre(Sondas& s, const std::string& dispositivo) {
  return s.DeRede(dispositivo) ? "conecta" : "abre";
}

// The serial port, opened with the stored line as a document opens it, and its printer asked
// its state where the store says it speaks ESC/POS.
ItemVerificacao Serial(Plataforma& p, Sondas& s, const Retrato& r) {
  if (r.serial < 1) {
    return {Nota::Falha, "porta serial: nenhuma escolhida",
            "escolha a porta em \"Configuração\" (modprint config Salao Serial 1)"};
  }
  const std::string porta = "COM" + std::to_string(r.serial);
  const std::string dev = s.Dispositivo(porta);
  const std::string nome = porta + " (" + dev + ")";
  std::string disse = Abre(s, dev);
  if (auto rede = s.PelaRede(porta, dev, r.comm)) {
    if (rede->nota != Nota::Ok) return *rede;
    disse = rede->texto.substr(std::min(rede->texto.size(), nome.size() + 2));
  }
  const bool escpos = r.serial <= 4 && FalaEscPos(p.armazem, porta);
  std::unique_ptr<PortaSerial> comm = p.NovaSerial();
  try {
    comm->Settings(r.comm);
    DefinePorta(*comm, r.serial);
    comm->PortOpen(true);
    ItemVerificacao item = Ok(nome + ": " + disse);
    if (escpos) {
      const auto l = PerguntaEscPos(PerguntaDe(*comm), kPrazoPergunta);
      item = l ? DaLeitura(nome + ": " + disse + "; ", *l, porta) : SemResposta(nome, porta);
    }
    comm->PortOpen(false);
    return item;
  } catch (const Falha& f) {
    try {
      if (comm->PortOpen()) comm->PortOpen(false);
    } catch (const Falha&) {
      // Said already: the port is let go either way.
    }
    return {Nota::Falha, nome + ": " + f.descricao(), s.ConsertoDaPorta(porta, dev)};
  }
}

ItemVerificacao Lpt1(Plataforma& p, Sondas& s) {
  const std::string dev = s.Dispositivo("LPT1");
  const std::string nome = "LPT1 (" + dev + ")";
  if (auto rede = s.PelaRede("LPT1", dev, {})) {
    if (rede->nota != Nota::Ok) return *rede;
  }
  PortaParalela& porta = p.paralela;
  try {
    porta.Open("LPT1:");
    const std::string disse = nome + ": " + Abre(s, dev);
    ItemVerificacao item = Ok(disse + "; sem linhas de estado (arquivo, FIFO ou rede)");
    if (const auto linhas = porta.LinhasDeEstado()) {
      item = DaLeitura(disse + "; ", LeLinhasParalela(*linhas, std::chrono::system_clock::now()),
                       "LPT1");
    }
    if (item.nota != Nota::Falha && FalaEscPos(p.armazem, "LPT1")) {
      const auto l = PerguntaEscPos(PerguntaDe(porta), kPrazoPergunta);
      item = l ? DaLeitura(disse + "; ", *l, "LPT1") : SemResposta(nome, "LPT1");
    }
    porta.Close();
    return item;
  } catch (const Falha& f) {
    try {
      porta.Close();
    } catch (const Falha&) {
      // Said already.
    }
    return {Nota::Falha, nome + ": " + f.descricao(), s.ConsertoDaPorta("LPT1", dev)};
  }
}

enum class Tipo { Bruta, Paginas, Texto };  // Texto: raw is best, a page queue prints too

struct Fila {
  std::string nome;
  Tipo tipo;
  std::string para;  // what goes there, for the words
};

std::string Admin(const std::string& argumentos) {
  return "sudo /usr/sbin/lpadmin " + argumentos;
}

ItemVerificacao UmaFila(Plataforma& p, Sondas& s, const std::vector<std::string>& nomes,
                        const Fila& f) {
  const std::string nome = "fila " + f.nome;
  if (std::find(nomes.begin(), nomes.end(), f.nome) == nomes.end()) {
    if (s.ImpressorasEmPasta()) {
      return {Nota::Falha, nome + ": não existe",
              "crie a pasta " + f.nome + " na pasta de Sistema/Impressoras" +
                  (f.tipo == Tipo::Paginas ? "" : ", com um arquivo raw dentro")};
    }
    return {
        Nota::Falha, nome + ": não existe",
        "crie-a com \"" + Admin("-p " + f.nome + " -E -v DISPOSITIVO") +
            (f.tipo == Tipo::Paginas ? " -m everywhere\" (ou o PPD da impressora)" : " -m raw\"")};
  }
  SelecionaImpressora(p.impressoras, f.nome);
  const bool bruta = !p.impressoras.Desenha();
  std::string texto = nome + ": " + (bruta ? "bruta" : "de páginas");
  const bool pasta = s.ImpressorasEmPasta();
  const std::string fazBruta =
      pasta ? "crie um arquivo raw na pasta " + f.nome
            : "refaça a fila com \"" + Admin("-p " + f.nome + " -m raw") + "\"";
  if (bruta && f.tipo == Tipo::Paginas) {
    return {Nota::Falha, texto + ", mas " + f.para + " pede páginas",
            pasta ? "apague o arquivo raw da pasta " + f.nome
                  : "refaça a fila com \"" + Admin("-p " + f.nome + " -m everywhere") + "\""};
  }
  if (!bruta && f.tipo == Tipo::Bruta) {
    return {Nota::Falha, texto + ", mas " + f.para + " pede uma fila bruta", fazBruta};
  }
  ItemVerificacao aviso;
  if (!bruta && f.tipo == Tipo::Texto) {
    aviso = {Nota::Aviso, f.para + " sai como página",
             "para o texto ir direto à impressora, " + fazBruta};
  }
  ItemVerificacao item = Ok(texto);
  if (const auto l = p.impressoras.EstadoDe(f.nome)) item = DaLeitura(texto + "; ", *l, f.nome);
  if (aviso.nota == Nota::Aviso && item.nota == Nota::Ok) {
    item.nota = Nota::Aviso;
    item.conserto = aviso.conserto;
  }
  if (aviso.nota == Nota::Aviso) item.texto += "; " + aviso.texto;
  return item;
}

void Filas(Plataforma& p, Sondas& s, const Retrato& r, std::vector<ItemVerificacao>& v) {
  std::vector<Fila> filas;
  if (r.caixinha == TipoCaixinha::Epson) {
    filas.push_back({"ImpCheque", Tipo::Texto, "a caixinha"});
  }
  if (r.cheque == TipoCheque::ImpChq) filas.push_back({"ImpChq", Tipo::Paginas, "o cheque"});
  const bool pplb = r.carteirinha == TipoCarteirinha::PplbModelo1 ||
                    r.carteirinha == TipoCarteirinha::PplbModelo2;
  const bool cartaoNaPadrao = pplb || r.carteirinha == TipoCarteirinha::Laser;
  if (filas.empty() && !cartaoNaPadrao) return;
  const std::string servidor =
      s.ImpressorasEmPasta() ? "impressoras em pasta" : "servidor de impressão";
  try {
    const std::vector<std::string> nomes = p.impressoras.Printers();
    const std::string padrao = p.impressoras.DeviceName();
    v.push_back(Ok(servidor + ": responde (" + std::to_string(nomes.size()) +
                   (nomes.size() == 1 ? " impressora)" : " impressoras)")));
    if (cartaoNaPadrao) {
      if (padrao.empty()) {
        v.push_back({Nota::Falha,
                     "impressora padrão: nenhuma; as carteirinhas vão para a impressora padrão",
                     s.ImpressorasEmPasta()
                         ? "grave o nome da impressora no arquivo default da pasta de "
                           "Sistema/Impressoras"
                         : "escolha-a com \"lpoptions -d NOME\" (para todos os usuários: \"" +
                               Admin("-d NOME") + "\")"});
      } else {
        filas.push_back({padrao, pplb ? Tipo::Bruta : Tipo::Paginas,
                         pplb ? "a carteirinha PPLB" : "a carteirinha Laser"});
      }
    }
    for (const Fila& f : filas) v.push_back(UmaFila(p, s, nomes, f));
    // The printer that was current stays current.
    if (!padrao.empty()) SelecionaImpressora(p.impressoras, padrao);
  } catch (const Falha& f) {
    v.push_back({Nota::Falha, servidor + ": " + f.descricao(),
                 "inicie o CUPS (sudo systemctl start cups) ou confira CUPS_SERVER e "
                 "/etc/cups/client.conf"});
  }
}

}  // namespace

std::vector<ItemVerificacao> VerificaAparelhos(Plataforma& p, Sondas& s, const Retrato& r) {
  std::vector<ItemVerificacao> v;
  if (r.caixinha == TipoCaixinha::Serial || r.cheque == TipoCheque::Serial) {
    v.push_back(Serial(p, s, r));
  }
  if (r.carteirinha == TipoCarteirinha::Ppla) v.push_back(Lpt1(p, s));
  Filas(p, s, r, v);
  if (v.empty()) {
    v.push_back({Nota::Aviso, "nenhum aparelho escolhido nas configurações",
                 "escolha os aparelhos em \"Configuração\" (modprint parametros)"});
  }
  return v;
}

std::vector<ItemVerificacao> VerificaArmazem(Plataforma& p, Sondas& s) {
  std::vector<ItemVerificacao> v;
  const std::string arq = s.ArquivoDoArmazem();
  const std::string pasta = arq.substr(0, arq.rfind('/') == std::string::npos ? 0 : arq.rfind('/'));
  const std::string leitura = s.LeituraDoArmazem();
  const std::string gravacao = leitura.empty() ? s.GravacaoDoArmazem() : std::string();
  if (!leitura.empty() || !gravacao.empty()) {
    v.push_back({Nota::Falha,
                 "configurações " + arq + ": " +
                     (leitura.empty() ? "não pode ser gravado (" + gravacao + ")" : leitura),
                 "dê ao usuário a leitura e a escrita do arquivo e da pasta " + pasta});
  } else {
    v.push_back(Ok("configurações " + arq + ": lê e grava"));
  }
  if (p.armazem.Le(chave::kSalao, chave::kFlaCaixinha, "").empty()) {
    v.push_back({Nota::Aviso,
                 "pergunta da caixinha: ainda não respondida; a primeira impressão pergunta "
                 "\"Emite impressão de caixinha ?\"",
                 "responda já: modprint config Salao FlaCaixinha S (ou N)"});
  }
  return v;
}

std::vector<ItemVerificacao> VerificaInstalacao(Sondas& s, const Retrato& r) {
  std::vector<ItemVerificacao> v;
  const bool paginas = r.cheque == TipoCheque::ImpChq || r.carteirinha == TipoCarteirinha::Laser;
  const Nota semPagina = paginas ? Nota::Falha : Nota::Aviso;
  const std::string porque = paginas ? "" : " (nenhum documento das configurações é uma página)";
  // The fonts the pages are drawn with.
  if (const auto fonte = s.Fonte("Arial")) {
    if (fonte->find("Liberation Sans") != std::string::npos) {
      v.push_back(Ok("fonte Arial: " + *fonte));
    } else {
      v.push_back({semPagina, "fonte Arial: " + (fonte->empty() ? "nenhuma" : *fonte) + porque,
                   "sudo apt-get install fonts-liberation fontconfig"});
    }
  } else {
    v.push_back({semPagina, "fonte Arial: não verificada sem o módulo pagina" + porque,
                 "sudo apt-get install libquorvelt1-gui fonts-liberation"});
  }
  // Dates and amounts come out right without it: only the host's own texts may want it.
  if (s.TemLocalidade("pt_BR.UTF-8")) {
    v.push_back(Ok("locale pt_BR.UTF-8: existe"));
  } else {
    v.push_back({Nota::Aviso,
                 "locale pt_BR.UTF-8: não existe (as datas e os valores saem certos sem ele)",
                 "sudo apt-get install locales && sudo sed -i 's/^# *pt_BR.UTF-8/pt_BR.UTF-8/' "
                 "/etc/locale.gen && sudo locale-gen"});
  }
  // Both come with the same package: pages (pagina), and the boxes and the dialog (gui).
  for (const char* m : {"pagina", "gui"}) {
    if (const std::string e = s.Modulo(m); e.empty()) {
      v.push_back(Ok(std::string("módulo ") + m + ": carrega"));
    } else {
      v.push_back({semPagina, std::string("módulo ") + m + ": " + e + porque,
                   "sudo apt-get install libquorvelt1-gui"});
    }
  }
  const bool servidor = !s.ImpressorasEmPasta() &&
                        (r.caixinha == TipoCaixinha::Epson || r.cheque == TipoCheque::ImpChq ||
                         r.carteirinha != TipoCarteirinha::Ppla);
  if (const std::string e = s.Modulo("cups"); e.empty()) {
    v.push_back(Ok("módulo cups: carrega"));
  } else {
    v.push_back({servidor ? Nota::Falha : Nota::Aviso,
                 "módulo cups: " + e +
                     (servidor ? "" : " (nenhum documento das configurações vai ao servidor)"),
                 "sudo apt-get install libquorvelt1-cups"});
  }
  return v;
}

std::string TrocaDeTeste(Plataforma& p, Sondas& s, const Retrato& r) {
  std::string o;
  s.ComecaRastro();
  bool alguma = false;
  if ((r.caixinha == TipoCaixinha::Serial || r.cheque == TipoCheque::Serial) && r.serial >= 1 &&
      r.serial <= 4) {
    alguma = true;
    const std::string porta = "COM" + std::to_string(r.serial);
    const bool escpos = FalaEscPos(p.armazem, porta);
    o += porta + " (" + utf8::SemControles(s.Dispositivo(porta)) +
         "): " + (escpos ? "aberta com a linha " : "só aberta com a linha ") +
         utf8::SemControles(r.comm) +
         (escpos ? " e perguntada DLE EOT 1, 2 e 4 (Estado/" + porta + " = escpos)"
                 : "; nada enviado à impressora (Estado/" + porta + " não é escpos)") +
         "\n";
    std::unique_ptr<PortaSerial> comm = p.NovaSerial();
    try {
      comm->Settings(r.comm);
      DefinePorta(*comm, r.serial);
      comm->PortOpen(true);
      if (escpos) {
        const auto l = PerguntaEscPos(PerguntaDe(*comm), kPrazoPergunta);
        o += "  " + (l ? Descreve(*l, porta) : std::string("a impressora não respondeu")) + "\n";
      }
      comm->PortOpen(false);
    } catch (const Falha& f) {
      o += "  " + utf8::SemControles(f.descricao()) + "\n";
      try {
        if (comm->PortOpen()) comm->PortOpen(false);
      } catch (const Falha&) {
        // Already said: the port is let go either way.
      }
    }
  }
  if (r.carteirinha == TipoCarteirinha::Ppla) {
    alguma = true;
    const bool escpos = FalaEscPos(p.armazem, "LPT1");
    o += "LPT1 (" + utf8::SemControles(s.Dispositivo("LPT1")) + "): " +
         (escpos ? "aberta e perguntada DLE EOT 1, 2 e 4 (Estado/LPT1 = escpos)"
                 : "só aberta; nada enviado à impressora (Estado/LPT1 não é escpos)") +
         "\n";
    try {
      p.paralela.Open("LPT1:");
      if (escpos) {
        const auto l = PerguntaEscPos(PerguntaDe(p.paralela), kPrazoPergunta);
        o += "  " + (l ? Descreve(*l, "LPT1") : std::string("a impressora não respondeu")) + "\n";
      }
      p.paralela.Close();
    } catch (const Falha& f) {
      o += "  " + utf8::SemControles(f.descricao()) + "\n";
      try {
        p.paralela.Close();
      } catch (const Falha&) {
        // Already said.
      }
    }
  }
  const std::string rastro = s.TerminaRastro();
  if (!alguma) return "nenhuma porta serial ou LPT1 nas configurações: nenhuma troca feita\n";
  return o + "\n" + rastro;
}

bool TudoPronto(const std::vector<ItemVerificacao>& itens) {
  return std::none_of(itens.begin(), itens.end(),
                      [](const ItemVerificacao& i) { return i.nota == Nota::Falha; });
}

std::string TextoDosItens(const std::vector<ItemVerificacao>& itens) {
  std::string r;
  for (const ItemVerificacao& i : itens) {
    r += i.nota == Nota::Ok ? "[ok]    " : i.nota == Nota::Aviso ? "[aviso] " : "[FALHA] ";
    // A stored path or a queue's message may hold control characters: none reach the terminal.
    r += utf8::SemControles(i.texto) + "\n";
    if (i.nota != Nota::Ok && !i.conserto.empty())
      r += "        conserto: " + utf8::SemControles(i.conserto) + "\n";
  }
  return r;
}

}  // namespace quorvelt
