# The Debian packages are made from debian/ by dpkg-buildpackage (debhelper over this CMake
# build). Their version is the changelog's newest entry, which must be the project's.
file(STRINGS debian/changelog QUORVELT_CHANGELOG_TOPO LIMIT_COUNT 1)
if(NOT QUORVELT_CHANGELOG_TOPO MATCHES "\\(${PROJECT_VERSION}\\)")
  message(FATAL_ERROR "debian/changelog: the newest entry (${QUORVELT_CHANGELOG_TOPO}) "
    "is not version ${PROJECT_VERSION}; add an entry for it")
endif()

# Directories in the packages are 0755 whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
