// The page's side of printing at a counter: jobs signed and published on the station's
// "trabalhos", its retained "estado" shown live, its "perguntas" answered in a box, and each
// result (with the picture of what was sent) listed as it comes on "resultados".
'use strict';

const $ = (id) => document.getElementById(id);
let cliente = null;

// The fields may come in the address (index.html?url=…&estacao=…), for the demonstration.
for (const [k, v] of new URLSearchParams(location.search)) {
  if ($(k) && $(k).tagName === 'INPUT') $(k).value = v;
}

const topico = (qual) => `${$('prefixo').value}/${$('estacao').value}/${qual}`;

async function assina(texto) {
  const chave = await crypto.subtle.importKey('raw', new TextEncoder().encode($('chave').value),
    { name: 'HMAC', hash: 'SHA-256' }, false, ['sign']);
  const mac = await crypto.subtle.sign('HMAC', chave, new TextEncoder().encode(texto));
  return Array.from(new Uint8Array(mac), (b) => b.toString(16).padStart(2, '0')).join('');
}

async function envia(campos) {
  const agora = new Date();
  const trabalho = {
    id: crypto.randomUUID(),
    estacao: $('estacao').value,
    criado: agora.toISOString(),
    expira: new Date(agora.getTime() + 5 * 60000).toISOString(),
    previa: true,
    ...campos,
  };
  const texto = JSON.stringify(trabalho);
  const item = document.createElement('li');
  item.dataset.id = trabalho.id;
  item.dataset.tipo = campos.tipo;
  item.textContent = `${campos.tipo}: enviado`;
  $('resultados').append(item);
  cliente.publish(topico('trabalhos'), JSON.stringify({ trabalho: texto, assinatura: await assina(texto) }),
    { qos: 1 });
}

function mostraResultado(r) {
  let item = document.querySelector(`#resultados li[data-id="${CSS.escape(r.id || '')}"]`);
  if (!item) {
    item = document.createElement('li');
    item.dataset.id = r.id || '';
    $('resultados').append(item);
  }
  item.dataset.estado = r.estado;
  item.className = r.estado;
  item.textContent = `${r.tipo || item.dataset.tipo || 'trabalho'}: ${r.estado}` +
    (r.motivo ? ` (${r.motivo})` : '');
  for (const png of r.previa || []) {
    const img = document.createElement('img');
    img.className = 'previa';
    img.alt = 'prévia';
    img.src = `data:image/png;base64,${png}`;
    item.append(img);
  }
}

function mostraEstado(e) {
  $('estado').textContent = e.conexao === 'online' ? `online desde ${e.desde}` : 'offline';
  $('estado').dataset.conexao = e.conexao;
  $('itens').replaceChildren(...(e.itens || []).map((i) => {
    const li = document.createElement('li');
    li.textContent = `[${i.nota}] ${i.texto}` + (i.conserto ? ` (conserto: ${i.conserto})` : '');
    return li;
  }));
}

// One box at a time, as at the counter; an "aviso" only tells.
function mostraPergunta(q) {
  if (q.tipo === 'aviso') {
    const item = document.querySelector(`#resultados li[data-id="${CSS.escape(q.trabalho)}"]`);
    if (item) item.title = q.texto;
    return;
  }
  $('caixa').hidden = false;
  $('caixa').dataset.pergunta = q.pergunta;
  $('caixa-texto').textContent = q.texto;
  $('caixa-ok').hidden = q.tipo !== 'ok';
  $('caixa-sim').hidden = $('caixa-nao').hidden = q.tipo !== 'sim-nao';
}

function responde(resposta) {
  cliente.publish(topico('respostas'),
    JSON.stringify({ pergunta: $('caixa').dataset.pergunta, resposta }), { qos: 1 });
  $('caixa').hidden = true;
}

$('conectar').onclick = () => {
  if (cliente) cliente.end(true);
  cliente = mqtt.connect($('url').value, {
    username: $('usuario').value,
    password: $('senha').value,
    protocolVersion: 4,
    clean: true,
  });
  cliente.on('connect', () => {
    $('ligacao').textContent = 'conectado';
    cliente.subscribe([topico('estado'), topico('resultados'), topico('perguntas')], { qos: 1 },
      () => { $('ligacao').dataset.pronto = '1'; });
  });
  cliente.on('close', () => { $('ligacao').textContent = 'desconectado'; });
  cliente.on('error', (e) => { $('ligacao').textContent = `erro: ${e.message}`; });
  cliente.on('message', (t, carga) => {
    let m;
    try { m = JSON.parse(carga.toString()); } catch { return; }
    if (t === topico('resultados')) mostraResultado(m);
    else if (t === topico('estado')) mostraEstado(m);
    else if (t === topico('perguntas')) mostraPergunta(m);
  });
};

$('caixinha').onclick = () => envia({
  tipo: 'caixinha',
  caixinhas: [{ salao: $('salao').value, codigo: $('codigo-caixinha').value,
    valor: $('valor-caixinha').value, prof: $('prof').value }],
});
$('cheque').onclick = () => envia({
  tipo: 'cheque', valor: $('valor-cheque').value, data: $('data').value,
  numero: $('numero').value, favorecido: $('favorecido').value,
});
$('carteirinha').onclick = () => envia({
  tipo: 'carteirinha', codigo: $('codigo-cartao').value, nome: $('nome').value,
});
$('caixa-ok').onclick = () => responde('ok');
$('caixa-sim').onclick = () => responde('sim');
$('caixa-nao').onclick = () => responde('nao');
