# Sources of one folder, picked up as files are added (one idea per file).
function(quorvant_sources out dir)
  file(GLOB _found CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(${out} ${_found} PARENT_SCOPE)
endfunction()
