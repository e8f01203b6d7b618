# The agreement of compact texts reads and writes with both libraries.
target_link_libraries(kivnet_CompactAgreementTest PRIVATE kivrtl)
