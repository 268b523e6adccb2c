# Read by cpack for a .deb of a cross build (CPACK_PROJECT_CONFIG_FILE): the
# package's dependencies, from the binary as for a native .deb, by
# dpkg-shlibdeps. CPack's own call of it would look for the binary's shared
# libraries among the build machine's, of the wrong processor; this one asks
# for the package's processor and searches the C library of Debian's cross
# packages, whose shlibs name the real package with its architecture
# ("libc6:arm64 (>= 2.36)"). A package of that architecture names its
# dependencies without it.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(work ${CPACK_READZEMLO_BINARY_DIR}/cross-shlibdeps)
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work}/debian)
  file(WRITE ${work}/debian/control "")
  execute_process(
    COMMAND env LC_ALL=C DEB_HOST_ARCH=${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}
            dpkg-shlibdeps -l${CPACK_READZEMLO_CROSS_LIBRARIES} -O
            ${CPACK_READZEMLO_BINARY_DIR}/ReadZemlo
    WORKING_DIRECTORY ${work}
    OUTPUT_VARIABLE shlibdeps ERROR_VARIABLE shlibdeps_error
    RESULT_VARIABLE shlibdeps_result OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(REMOVE_RECURSE ${work})
  if(NOT shlibdeps_result EQUAL 0 OR NOT shlibdeps MATCHES "Depends=.")
    message(FATAL_ERROR "dpkg-shlibdeps failed: ${shlibdeps_error}")
  endif()
  string(REGEX REPLACE "^.*Depends=" "" depends "${shlibdeps}")
  string(REPLACE ":${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}" "" depends
         "${depends}")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
endif()
