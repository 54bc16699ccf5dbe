# quirn_module_variant(target): compiles a static library's objects to be
# linked into a plug-in shared object (Linux) rather than a program:
# position-independent code, and every symbol hidden, so the module exports
# its entry points alone and its calls into the library bind within it as a
# program's do. The program's own libraries are left as they are; a library
# that a module needs gets a second target of this kind from the same
# source list (png_pic, platform_pic).
function(quirn_module_variant target)
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()
