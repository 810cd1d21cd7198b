# vrell_optional_part(OPTION DOC PACKAGE NAME): an option for a part of the
# build that needs PACKAGE. Given on the command line, ON requires PACKAGE;
# left out, it is ON at the top level when PACKAGE is found, and a status
# line says when it is not. A subproject leaves it OFF.
macro(vrell_optional_part option doc package name)
  if(NOT DEFINED ${option} AND PROJECT_IS_TOP_LEVEL)
    find_package(${package} QUIET)
    if(${package}_FOUND)
      option(${option} "${doc}" ON)
    else()
      option(${option} "${doc}" OFF)
      message(STATUS "${name} not found: ${option} is OFF (install it and configure with -D${option}=ON)")
    endif()
  else()
    option(${option} "${doc}" OFF)
  endif()
endmacro()
