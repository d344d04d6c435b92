# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) once the package's files are
# staged: adds what only the Debian package carries, lintian's overrides.
set(Overrides "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/lintian/overrides")
file(MAKE_DIRECTORY "${Overrides}")
file(COPY_FILE "${CPACK_VISTORIN_LINTIAN_OVERRIDES}" "${Overrides}/${CPACK_PACKAGE_NAME}")
file(CHMOD "${Overrides}/${CPACK_PACKAGE_NAME}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
