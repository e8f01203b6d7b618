# A libFuzzer target that needs more than the runtime library links it here.
foreach(t fuzz_KvaItemReaderFuzz fuzz_KvaTreeCommandsFuzz fuzz_KvaUserStoreFuzz fuzz_KvaProcessCommandsFuzz fuzz_KvaTableCommandsFuzz
          fuzz_CursorQueryFuzz fuzz_KvaCommitFuzz fuzz_KvaMultiLinksFuzz fuzz_FilterSqlFuzz fuzz_TableMetadataReaderFuzz)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE agent_core)
  endif()
endforeach()
# The saved main windows' reader is a unit of the program's core that needs only the runtime
# library: it is built into the target alone.
if(TARGET fuzz_FormsConfigsFuzz)
  target_sources(fuzz_FormsConfigsFuzz PRIVATE ${PROJECT_SOURCE_DIR}/client/kiv/mainwindow/window/FormsConfigs.cpp)
  target_include_directories(fuzz_FormsConfigsFuzz PRIVATE ${PROJECT_SOURCE_DIR}/client)
endif()
# The engine's evaluation is fuzzed on the stand-in engine library's code itself.
if(TARGET fuzz_VelmoraEvaluateFuzz)
  target_link_libraries(fuzz_VelmoraEvaluateFuzz PRIVATE velmora_core)
endif()
# The icon items are units of the program's core over the runtime library and the platform's image
# lists: they are built into the target alone.
if(TARGET fuzz_IconDirectoryFuzz)
  target_sources(fuzz_IconDirectoryFuzz PRIVATE ${PROJECT_SOURCE_DIR}/client/kiv/images/ImgItems.cpp
                 ${PROJECT_SOURCE_DIR}/client/kiv/images/ImgContainer.cpp)
  target_include_directories(fuzz_IconDirectoryFuzz PRIVATE ${PROJECT_SOURCE_DIR}/client)
  target_link_libraries(fuzz_IconDirectoryFuzz PRIVATE platform_ui platform_posix)
endif()
# The crypto readers, the packed records, the blob replies, the parameter forms, the table
# reader's chunks, the table metadata and the icon parser are fuzzed on the network library's code.
foreach(t fuzz_CertificateReaderFuzz fuzz_SignatureReaderFuzz fuzz_PackedRecordFuzz
          fuzz_BlobReplyFuzz fuzz_ParamFormsFuzz fuzz_TableReaderChunkFuzz fuzz_DistinstValueListFuzz
          fuzz_MultiLinksReplyFuzz fuzz_ClipboardRowIdsFuzz fuzz_ClipboardTablesFuzz fuzz_ClipboardRowsFuzz
          fuzz_TableMetadataFuzz fuzz_SvgParseFuzz)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE kivnet_core)
  endif()
endforeach()
# CAdES verification is fuzzed through the executor's operation and the module it loads.
if(TARGET fuzz_CadesVerifyFuzz)
  target_link_libraries(fuzz_CadesVerifyFuzz PRIVATE kivnet_core)
  add_dependencies(fuzz_CadesVerifyFuzz kivcades)
endif()
# The query builder's and the filters' targets prepare their statements on SQLite databases of their own.
foreach(t fuzz_CursorQueryFuzz fuzz_FilterSqlFuzz)
  if(TARGET ${t})
    find_package(SQLite3 REQUIRED)
    target_link_libraries(${t} PRIVATE SQLite::SQLite3)
  endif()
endforeach()
# The mini-HTML render draws images of an image list of the platform layer.
if(TARGET fuzz_HtmlRenderFuzz)
  target_link_libraries(fuzz_HtmlRenderFuzz PRIVATE platform_ui)
endif()
# The update's unpack is a unit of the program's core over the runtime library: it is built into
# the target alone.
if(TARGET fuzz_UpdateUnpackFuzz)
  target_sources(fuzz_UpdateUnpackFuzz PRIVATE ${PROJECT_SOURCE_DIR}/client/kiv/update/UpdateFiles.cpp)
  target_include_directories(fuzz_UpdateUnpackFuzz PRIVATE ${PROJECT_SOURCE_DIR}/client)
  target_link_libraries(fuzz_UpdateUnpackFuzz PRIVATE platform_posix)
endif()
# The notifications' model is a unit of the program's core that needs only the runtime library:
# it is built into the target alone.
if(TARGET fuzz_NotifyPayloadFuzz)
  target_sources(fuzz_NotifyPayloadFuzz PRIVATE ${PROJECT_SOURCE_DIR}/client/kiv/mainwindow/notifications/Notifications.cpp)
  target_include_directories(fuzz_NotifyPayloadFuzz PRIVATE ${PROJECT_SOURCE_DIR}/client)
endif()
# The crossover message reader is a unit of the program's core over the runtime library's tagged
# format: it is built into the target alone.
if(TARGET fuzz_CrossoverMessageFuzz)
  target_sources(fuzz_CrossoverMessageFuzz PRIVATE ${PROJECT_SOURCE_DIR}/client/kiv/startup/CrossoverMessage.cpp)
  target_include_directories(fuzz_CrossoverMessageFuzz PRIVATE ${PROJECT_SOURCE_DIR}/client)
endif()
# The editor's paste runs on a widget of the platform's user interface.
if(TARGET fuzz_ExprPasteFuzz)
  target_link_libraries(fuzz_ExprPasteFuzz PRIVATE platform_ui)
endif()
# The tree search's reply and the export file's node list are read by a unit of the program's core
# over its request executor: both are built into the targets alone.
foreach(t fuzz_FindReplyFuzz fuzz_PexInfoFuzz)
  if(TARGET ${t})
    target_sources(${t} PRIVATE ${PROJECT_SOURCE_DIR}/client/kiv/tree/find/FindInTree.cpp
                   ${PROJECT_SOURCE_DIR}/client/kiv/tree/nodes/RqExecutor.cpp ${PROJECT_SOURCE_DIR}/client/kiv/tree/nodes/TreeTypes.cpp)
    target_include_directories(${t} PRIVATE ${PROJECT_SOURCE_DIR}/client)
  endif()
endforeach()
# The document module's raw data is fuzzed on the module's code.
if(TARGET fuzz_DocumentRawDataFuzz)
  target_link_libraries(fuzz_DocumentRawDataFuzz PRIVATE pagora_core)
endif()
# A style library's content and clipboard block, on the module's code.
if(TARGET fuzz_StyleLibraryFuzz)
  target_link_libraries(fuzz_StyleLibraryFuzz PRIVATE pagora_core)
endif()
# The build-up settings objects are fuzzed on the module's code.
foreach(t fuzz_BuildupSettingsFuzz fuzz_BuildupNodeContentFuzz)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE buildup_core)
  endif()
endforeach()
# The document body with every kind of entry, the paste of a copied table selection and the
# normalising of pasted content, on the module's code.
foreach(t fuzz_DocumentBodyFuzz fuzz_TablePasteFuzz fuzz_InsertedContentFuzz)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE pagora_core)
  endif()
endforeach()
# The spell checker's word lists and words, on the module's code.
if(TARGET fuzz_SpellWordsFuzz)
  target_link_libraries(fuzz_SpellWordsFuzz PRIVATE pagora_core)
endif()
# The RTF reader and writer of the document model, on the module's code.
if(TARGET fuzz_RtfReaderFuzz)
  target_link_libraries(fuzz_RtfReaderFuzz PRIVATE pagora_core)
endif()
