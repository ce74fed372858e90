// What a salon's server needs to print at a counter: sign a job with the station's key and put
// it on the station's "trabalhos" topic. The key never leaves the server; the page only asks
// the server to print.
'use strict';
const crypto = require('node:crypto');

// The envelope of a job: the job's JSON text, and the hex HMAC-SHA256 of that text's bytes.
function envelope(trabalho, chave) {
  const texto = JSON.stringify(trabalho);
  const assinatura = crypto.createHmac('sha256', chave).update(texto, 'utf8').digest('hex');
  return JSON.stringify({ trabalho: texto, assinatura });
}

// A job for `estacao` that expires `minutos` from now; `campos` holds its type and fields.
function trabalho(estacao, campos, minutos = 5) {
  const agora = new Date();
  return {
    id: campos.id || crypto.randomUUID(),
    estacao,
    criado: agora.toISOString(),
    expira: new Date(agora.getTime() + minutos * 60000).toISOString(),
    ...campos,
  };
}

module.exports = { envelope, trabalho };
