#pragma once
// A raw document's pictures written to PNG files, for the programs that show them (the preview,
// the virtual printer, the demo).

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "twin/preview/Previa.h"

namespace quorvelt::previa {

// Reads `bytes` in `linguagem` (recognised from the bytes when not given) and writes one PNG
// per label, slip or leaf: `primeiro`, then its stem with -2, -3, ... Says each file on `relato`
// and each warning on stderr, prefixed by `quem`. Returns how many pictures were written, or
// nothing when one could not be. Each picture is written as its piece of paper ends, into a
// new file that replaces the name in one step (a link or FIFO at the name is never opened);
// pictures numbered past the last, left by an older document, are removed; a picture that
// would land on `entrada` (the document itself) is refused. `papel` tells the device's paper
// (its `entrega` is the writer's own).
std::optional<int> EscrevePrevias(const std::string& bytes, const std::filesystem::path& primeiro,
                                  std::optional<Linguagem> linguagem, std::ostream& relato,
                                  const std::string& quem,
                                  const std::filesystem::path& entrada = {},
                                  const Opcoes& papel = {});

// Writes `bytes` as the whole content of `destino`: a new file created exclusively beside it,
// renamed over it. A name held by anything but a regular file or a link is refused. False,
// with `erro`, when it could not be.
bool GravaInteiro(const std::filesystem::path& destino, std::string_view bytes, std::string& erro);

// The picture beside a raw file: 0001.prn gives 0001.png.
std::filesystem::path PngAoLado(const std::filesystem::path& arquivo);

}  // namespace quorvelt::previa
