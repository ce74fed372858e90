# Debian packages, one per install component: in a build configured with
# -DCMAKE_INSTALL_PREFIX=/usr, `cpack -G DEB` writes them into the build directory.
# Their dependencies are worked out from the binaries (dpkg-shlibdeps).

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvelt)
set(CPACK_PACKAGE_VENDOR Quorvelt)
set(CPACK_PACKAGE_CONTACT "Quorvelt <suporte@quorvelt.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE quorvelt)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A binary that links the library of a sibling package is found in the build tree by
# dpkg-shlibdeps; the dependency on that package comes from the component dependencies below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# Directories in the packages are 0755 whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The changelog's newest entry names the version being packaged.
file(STRINGS cmake/pacote/changelog QUORVELT_CHANGELOG_TOPO LIMIT_COUNT 1)
if(NOT QUORVELT_CHANGELOG_TOPO MATCHES "\\(${PROJECT_VERSION}\\)")
  message(FATAL_ERROR "cmake/pacote/changelog: the newest entry (${QUORVELT_CHANGELOG_TOPO}) "
    "is not version ${PROJECT_VERSION}; add an entry for it")
endif()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND ${GZIP_EXECUTABLE} -9nc ${CMAKE_SOURCE_DIR}/cmake/pacote/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/pacote/changelog VERBATIM)
add_custom_target(quorvelt_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)

# quorvelt_pacote(COMPONENT NAME SECTION DEPENDS-ON-COMPONENTS SYNOPSIS DESCRIPTION)
function(quorvelt_pacote componente nome secao depende sinopse descricao)
  string(TOUPPER ${componente} C)
  set(CPACK_DEBIAN_${C}_PACKAGE_NAME ${nome} PARENT_SCOPE)
  set(CPACK_DEBIAN_${C}_PACKAGE_SECTION ${secao} PARENT_SCOPE)
  set(CPACK_COMPONENT_${C}_DESCRIPTION "${sinopse}\n${descricao}" PARENT_SCOPE)
  set(CPACK_COMPONENT_${C}_DEPENDS ${depende} PARENT_SCOPE)
  set(QUORVELT_COMPONENTES ${QUORVELT_COMPONENTES} ${componente} PARENT_SCOPE)
  # Debian's copyright and changelog, in every package (only for package builds).
  install(FILES cmake/pacote/copyright ${CMAKE_BINARY_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${nome} COMPONENT ${componente} EXCLUDE_FROM_ALL)
endfunction()

set(QUORVELT_COMPONENTES)
quorvelt_pacote(biblioteca libquorvelt${PROJECT_VERSION_MAJOR} libs ""
  "salon print component - shared library"
  "Prints a beauty salon's tip slips, bank checks and membership cards on serial,\nCUPS, label and parallel-port printers, and lets the operator choose the\ndevices in a settings dialog. This package holds the shared library.")
quorvelt_pacote(desenvolvimento libquorvelt-dev libdevel biblioteca
  "salon print component - development files"
  "Headers, pkg-config file and CMake package for building a host program\nagainst the salon print component's library.")
quorvelt_pacote(ferramentas quorvelt-tools utils biblioteca
  "salon print component - command-line host modprint"
  "modprint calls the component from scripts and terminals: tip slips, checks,\ncards, the serial port test, the settings store, and the settings dialog.")
# The loadable modules (pages, boxes and dialog; CUPS) ship in the library's package: without
# them a page or a CUPS printer fails.
set(CPACK_COMPONENTS_ALL ${QUORVELT_COMPONENTES})
# The library's package refreshes the loader's cache through dpkg's trigger.
set(CPACK_DEBIAN_BIBLIOTECA_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/cmake/pacote/triggers)

include(CPack)
