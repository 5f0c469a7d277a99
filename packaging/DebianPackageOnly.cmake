# What only the Debian package carries, run by CPack as it stages the package
# (CPACK_INSTALL_SCRIPTS) and never by `cmake --install`: lintian's overrides,
# which mean nothing in an install from source. CPack stages into DESTDIR,
# under the package's own prefix.
file(INSTALL "${CMAKE_CURRENT_LIST_DIR}/lintian-overrides"
     DESTINATION "${CPACK_PACKAGING_INSTALL_PREFIX}/share/lintian/overrides" RENAME zamkownik)
