# cmake -DTEMPLATE=page.html -DSCRIPT=view.js -DMODULE=kvx_module.js
#       -DOUTPUT=kvx.html -P make_page.cmake
# The page with its script and the module and no model: what kvx view
# writes with a model, filled in at the same markers.
file(READ ${TEMPLATE} page)
file(READ ${SCRIPT} script)
file(READ ${MODULE} module)
# Inside a script element these would end it or change how it is read.
foreach(closing "</script" "<!--" "<script")
  string(FIND "${module}" "${closing}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${MODULE} holds ${closing}, which cannot go inside a script element")
  endif()
endforeach()
string(REPLACE "/*KVX-SCRIPT*/" "${script}" page "${page}")
string(REPLACE "/*KVX-MODULE*/" "${module}" page "${page}")
string(REPLACE "/*KVX-FILE*/" "" page "${page}")
string(REPLACE "/*KVX-MODEL*/" "null" page "${page}")
file(WRITE ${OUTPUT} "${page}")
