# Run by CPack after it made the Debian packages (CPACK_POST_BUILD_SCRIPTS): adds the field
# "Multi-Arch: foreign" after "Architecture" to each package of CPACK_PACKAGE_FILES, which
# CPack cannot write itself. The package is unpacked and built again with dpkg-deb, its files
# owned by root as CPack made them.
find_program(DPKG_DEB dpkg-deb REQUIRED)
foreach(deb ${CPACK_PACKAGE_FILES})
  get_filename_component(name ${deb} NAME_WE)
  set(tree ${CPACK_PACKAGE_DIRECTORY}/multi-arch/${name})
  file(REMOVE_RECURSE ${tree})
  file(MAKE_DIRECTORY ${CPACK_PACKAGE_DIRECTORY}/multi-arch)
  execute_process(COMMAND ${DPKG_DEB} --raw-extract ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  # A newline before the first field lets every field be found as one that follows a newline.
  file(READ ${tree}/DEBIAN/control control)
  set(control "\n${control}")
  if(NOT control MATCHES "\nMulti-Arch:")
    string(REGEX REPLACE "(\nArchitecture: [^\n]*\n)" "\\1Multi-Arch: foreign\n" control "${control}")
    if(NOT control MATCHES "\nMulti-Arch: foreign\n")
      message(FATAL_ERROR "${deb} has no field Architecture")
    endif()
    string(SUBSTRING "${control}" 1 -1 control)
    file(WRITE ${tree}/DEBIAN/control "${control}")
  endif()
  execute_process(COMMAND ${DPKG_DEB} --root-owner-group --build ${tree} ${deb}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
