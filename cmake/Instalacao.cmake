# What `cmake --install` puts where. Every path is relative to the prefix, so the same tree
# works at /usr (Debian's multiarch libdir), /usr/local, /opt/... or unpacked anywhere.
#
# Components (one Debian package each, see Pacotes.cmake):
#   biblioteca       the shared library (and, beside it, its loadable modules)
#   desenvolvimento  public headers, the link name, the CMake package, the pkg-config file
#   ferramentas      the command-line host, its man page and its bash completion
include(CMakePackageConfigHelpers)

# Where hosts' include paths start: they write #include <quorvelt/ModPrint.h>.
set(QUORVELT_INCLUDE_RAIZ ${CMAKE_INSTALL_INCLUDEDIR})

# The headers a host sees: the public ones only.
set(QUORVELT_CABECALHOS_PUBLICOS
  include/quorvelt/ModPrint.h include/quorvelt/ModPrintC.h include/quorvelt/Exporta.h)

# The folder of the library's loadable modules, beside the library: QUORVELT_MODULOS_DIR, set in
# the top CMakeLists.txt, whose path relative to the library the loader is built with.

install(TARGETS modprint EXPORT QuorveltTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT biblioteca
    NAMELINK_COMPONENT desenvolvimento
  INCLUDES DESTINATION ${QUORVELT_INCLUDE_RAIZ})
install(TARGETS quorvelt_gui quorvelt_cups LIBRARY DESTINATION ${QUORVELT_MODULOS_DIR}
  COMPONENT biblioteca)
install(FILES ${QUORVELT_CABECALHOS_PUBLICOS} DESTINATION ${QUORVELT_INCLUDE_RAIZ}/quorvelt
  COMPONENT desenvolvimento)

# The command-line host links the component's objects itself (it reaches internals the library
# does not show), so it runs from any prefix without the loader's cache or LD_LIBRARY_PATH.
install(TARGETS modprint_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ferramentas)

# The man page, compressed as Debian wants it; the bash completion.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/modprint.1.gz
  COMMAND ${GZIP_EXECUTABLE} -9nc ${CMAKE_SOURCE_DIR}/share/modprint.1 > ${CMAKE_BINARY_DIR}/modprint.1.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/share/modprint.1 VERBATIM)
add_custom_target(modprint_man ALL DEPENDS ${CMAKE_BINARY_DIR}/modprint.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/modprint.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ferramentas)
install(FILES share/modprint.bash RENAME modprint
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT ferramentas)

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

# The pkg-config file finds the prefix from its own folder, however deep the libdir is
# (lib, lib64, lib/x86_64-linux-gnu).
set(QUORVELT_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH QUORVELT_PC_PARA_PREFIXO
  ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" QUORVELT_PC_PARA_PREFIXO "${QUORVELT_PC_PARA_PREFIXO}")
file(RELATIVE_PATH QUORVELT_PC_LIBDIR ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_LIBDIR})
configure_file(cmake/quorvelt.pc.in ${CMAKE_BINARY_DIR}/quorvelt.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/quorvelt.pc
  DESTINATION ${QUORVELT_PC_DIR} COMPONENT desenvolvimento)
