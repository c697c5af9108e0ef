# The maker's addresses as build options (README.md, "Addresses a build names"). The pages'
# addresses are empty unless given: a build without one offers nothing that would lead there, and
# a build without the manifest address makes no update check. The support address is always
# there, since the program's texts ask the user to write to it.
set(ORV_UPDATE_MANIFEST_URL "" CACHE STRING "https address of the release manifest (empty: no update check)")
set(ORV_HELP_PAGE_URL "" CACHE STRING "https address of the help page (empty: no help links)")
set(ORV_INSTALL_GUIDE_URL "" CACHE STRING "https address of the setup guide (empty: no \"Show how\" links to it)")
set(ORV_TROUBLESHOOTING_GUIDE_URL "" CACHE STRING "https address of the troubleshooting guide (empty: no links to it)")
set(ORV_WEBSITE_URL "" CACHE STRING "https address of the website (empty: no website link)")
set(ORV_SUPPORT_ADDRESS "support@orvantide.com" CACHE STRING "Support mail address the texts name")

# The addresses end up in C++ string literals and in links the programs open: only plain https
# addresses and a plain mail address are taken.
foreach(_variable IN ITEMS ORV_UPDATE_MANIFEST_URL ORV_HELP_PAGE_URL ORV_INSTALL_GUIDE_URL
                           ORV_TROUBLESHOOTING_GUIDE_URL ORV_WEBSITE_URL)
    if(NOT "${${_variable}}" STREQUAL "" AND NOT "${${_variable}}" MATCHES "^https://[A-Za-z0-9._~:/?#@!&()*+,;=%-]+$")
        message(FATAL_ERROR "${_variable} must be an https address without blanks or quotes: '${${_variable}}'")
    endif()
endforeach()
if(NOT ORV_SUPPORT_ADDRESS MATCHES "^[A-Za-z0-9._+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]+$")
    message(FATAL_ERROR "ORV_SUPPORT_ADDRESS must be a plain mail address: '${ORV_SUPPORT_ADDRESS}'")
endif()

configure_file(${ORV_SOURCE_ROOT}/shared/BuildAddresses.h.in
    ${ORV_GENERATED_INCLUDE_DIR}/shared/BuildAddresses.h @ONLY)
