# What `cmake --install` puts where. Every path is relative to the prefix, so the same tree
# works at /usr (Debian's multiarch libdir), /usr/local, /opt/... or unpacked anywhere.
#
# Components (the Debian packages of debian/ hold the same split):
#   biblioteca       the shared library alone (the C and C++ runtimes are all it needs)
#   cups             the cups module (libcups), beside the library
#   qt               the qt module (Qt Core): a Qt host's event loop, the locales Qt alone knows
#   diario           the diario module (libsqlite3): the journal of documents
#   gui              the pagina module (pages: Qt Gui) and the gui module (boxes, the dialog:
#                    Qt Widgets), which a headless host goes without
#   desenvolvimento  public headers, the link name, the CMake package, the pkg-config file
#   ferramentas      the command-line host, its man page and its bash completion
#   agente           the web agent's mqtt module and its systemd units
include(CMakePackageConfigHelpers)

# Where hosts' include paths start: they write #include <quorvelt/ModPrint.h>.
set(QUORVELT_INCLUDE_RAIZ ${CMAKE_INSTALL_INCLUDEDIR})

# The headers a host sees: the public ones only.
set(QUORVELT_CABECALHOS_PUBLICOS
  include/quorvelt/ModPrint.h include/quorvelt/ModPrintC.h include/quorvelt/Exporta.h)

# The folder of the library's loadable modules, beside the library: QUORVELT_MODULOS_DIR, set in
# the top CMakeLists.txt, whose path relative to the library the loader is built with.

# Hosts link it as Quorvelt::quorvelt, after the library; Quorvelt::modprint, the name of the
# first releases, stays as an alias (in the build tree and in the installed package).
set_target_properties(modprint PROPERTIES EXPORT_NAME quorvelt)
add_library(Quorvelt::quorvelt ALIAS modprint)

install(TARGETS modprint EXPORT QuorveltTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT biblioteca
    NAMELINK_COMPONENT desenvolvimento)
install(TARGETS quorvelt_cups LIBRARY DESTINATION ${QUORVELT_MODULOS_DIR} COMPONENT cups)
install(TARGETS quorvelt_qt LIBRARY DESTINATION ${QUORVELT_MODULOS_DIR} COMPONENT qt)
install(TARGETS quorvelt_diario LIBRARY DESTINATION ${QUORVELT_MODULOS_DIR} COMPONENT diario)
install(TARGETS quorvelt_gui quorvelt_pagina LIBRARY DESTINATION ${QUORVELT_MODULOS_DIR} COMPONENT gui)
install(FILES ${QUORVELT_CABECALHOS_PUBLICOS} DESTINATION ${QUORVELT_INCLUDE_RAIZ}/quorvelt
  COMPONENT desenvolvimento)

# The command-line host links the component's objects itself (it reaches internals the library
# does not show), so it runs from any prefix without the loader's cache or LD_LIBRARY_PATH.
install(TARGETS modprint_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ferramentas)
# Installed under /usr (the Debian packages) the library is in the system's own libdir, which
# the loader's cache knows: the program carries no search path there, so it maps its libraries
# with no failed look-up, as every program of the system does. Under any other prefix it keeps
# its relative one, and the tree still runs wherever it is moved.
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    file(RPATH_REMOVE FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/modprint\")
  endif()
  " COMPONENT ferramentas)

# The man pages, compressed as Debian wants them: the command's and the store's; the bash
# completion.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
foreach(pagina modprint.1 quorvelt.ini.5)
  string(REGEX REPLACE ".*\\." "" secao_man ${pagina})
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${pagina}.gz
    COMMAND ${GZIP_EXECUTABLE} -9nc ${CMAKE_SOURCE_DIR}/share/${pagina} > ${CMAKE_BINARY_DIR}/${pagina}.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/share/${pagina} VERBATIM)
  install(FILES ${CMAKE_BINARY_DIR}/${pagina}.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man${secao_man} COMPONENT ferramentas)
endforeach()
add_custom_target(modprint_man ALL DEPENDS ${CMAKE_BINARY_DIR}/modprint.1.gz
  ${CMAKE_BINARY_DIR}/quorvelt.ini.5.gz)
install(FILES share/modprint.bash RENAME modprint
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT ferramentas)

# The web agent: its module (libmosquitto, OpenSSL) and its systemd units, a user's and the
# system's, in a component of their own: a headless host without the agent maps no OpenSSL and
# installs none.
install(TARGETS quorvelt_mqtt LIBRARY DESTINATION ${QUORVELT_MODULOS_DIR} COMPONENT agente)
foreach(variante usuario sistema)
  configure_file(share/systemd/${variante}.service.in
    ${CMAKE_BINARY_DIR}/systemd/${variante}/quorvelt-agente.service @ONLY)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/systemd/usuario/quorvelt-agente.service
  DESTINATION lib/systemd/user COMPONENT agente)
install(FILES ${CMAKE_BINARY_DIR}/systemd/sistema/quorvelt-agente.service
  DESTINATION lib/systemd/system COMPONENT agente)

# The CMake package (its generated files locate the prefix from their own place).
install(EXPORT QuorveltTargets NAMESPACE Quorvelt::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Quorvelt COMPONENT desenvolvimento)
configure_package_config_file(cmake/QuorveltConfig.cmake.in
  ${CMAKE_BINARY_DIR}/QuorveltConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Quorvelt)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/QuorveltConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/QuorveltConfig.cmake ${CMAKE_BINARY_DIR}/QuorveltConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Quorvelt COMPONENT desenvolvimento)

# The pkg-config file. Installed under /usr it names /usr, as the system's own files do, so
# pkg-config leaves the system's directories out of the flags; under any other prefix it finds
# the prefix from its own folder, however deep the libdir is (lib, lib64, lib/x86_64-linux-gnu),
# so the tree can be moved. The prefix is the one of the install, not of the configure:
# `cmake --install --prefix` of a /usr build makes a relocatable file.
set(QUORVELT_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH QUORVELT_PC_PARA_PREFIXO
  ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" QUORVELT_PC_PARA_PREFIXO "${QUORVELT_PC_PARA_PREFIXO}")
file(RELATIVE_PATH QUORVELT_PC_LIBDIR ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_LIBDIR})
set(QUORVELT_PC_PREFIXO "\${pcfiledir}/${QUORVELT_PC_PARA_PREFIXO}")
configure_file(cmake/quorvelt.pc.in ${CMAKE_BINARY_DIR}/quorvelt.pc @ONLY)
set(QUORVELT_PC_PREFIXO /usr)
configure_file(cmake/quorvelt.pc.in ${CMAKE_BINARY_DIR}/pc-usr/quorvelt.pc @ONLY)
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(quorvelt_pc \"${CMAKE_BINARY_DIR}/pc-usr/quorvelt.pc\")
  else()
    set(quorvelt_pc \"${CMAKE_BINARY_DIR}/quorvelt.pc\")
  endif()
  file(INSTALL \${quorvelt_pc} DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${QUORVELT_PC_DIR}\")
  " COMPONENT desenvolvimento)
