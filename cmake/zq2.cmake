# Builds the static library of one source folder from every .cpp below it.
# The program entry and the kit's command are not library code.
function(zq2_add_folder_library folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  list(FILTER sources EXCLUDE REGEX ".*/program_entry\\.cpp$")
  if(NOT sources)
    return()
  endif()
  add_library(zq2_${folder} STATIC ${sources})
  target_include_directories(zq2_${folder} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()
