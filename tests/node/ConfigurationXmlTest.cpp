// The configuration blocks travel byte for byte to the clients, so the tests compare whole
// blocks with golden dumps written from the layouts, not field by field.
#include "TrevloServer/Xml/ConfigurationXml.h"
#include "TrevloServer/Records/NodeResult.h"
#include "platform/Utf16.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Rows of 16 bytes as "offset: hex bytes"; rows that are all zero are left out, so a dump
// names every non-zero byte of the block and where it sits.
template <class Block> std::string Dump(const Block& block)
{
    // The dump reads the block's raw object bytes, so any padding inside the layout is compared as
    // well.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&block);
    // Sixteen chars hold "size ", the newline, the terminator and up to nine digits, and also each
    // offset or byte text.
    char buf[16];
    std::snprintf(buf, sizeof(buf), "size %zu\n", sizeof(Block));
    std::string out = buf;
    for (size_t row = 0; row < sizeof(Block); row += 16) {
        // The last row may be short; for example, a 44-byte block gives rows at 0, 16 and 32, the
        // last of 12 bytes.
        const size_t end = row + 16 < sizeof(Block) ? row + 16 : sizeof(Block);
        bool zero = true;
        for (size_t i = row; i < end; ++i)
            zero = zero && bytes[i] == 0;
        // Skipped rows leave gaps in the offsets, so the offset printed on each row is what places
        // its bytes.
        if (zero)
            continue;
        // The offset is printed as four hex digits; for example, row 32 prints "0020:".
        std::snprintf(buf, sizeof(buf), "%04zx:", row);
        out += buf;
        for (size_t i = row; i < end; ++i) {
            std::snprintf(buf, sizeof(buf), " %02x", bytes[i]);
            out += buf;
        }
        out += '\n';
    }
    return out;
}

template <class Block> bool IsZero(const Block& block)
{
    // True when no row was printed, that is, when every byte of the block is zero.
    return Dump(block) == "size " + std::to_string(sizeof(Block)) + "\n";
}

// This is the generation 1 form, with no Version element, nested Port_Range and Schedule groups,
// and flags spelled TRUE, true and FALSE.
const char kV1Reply[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Gathermill>
  <Result>success</Result>
  <Errcode>0</Errcode>
  <Errmsg></Errmsg>
  <Configuration>
    <Enable>TRUE</Enable>
    <Max_Running>3</Max_Running>
    <Total_Job>12 tasks</Total_Job>
    <Run_List_Job>2</Run_List_Job>
    <Pause_List_Job>4</Pause_List_Job>
    <Finish_List_Job>6</Finish_List_Job>
    <Overwrite_List>1</Overwrite_List>
    <Max_Download_Rate>512</Max_Download_Rate>
    <Max_Upload_Rate>64</Max_Upload_Rate>
    <SHARETIME>24</SHARETIME>
    <Port_Range>
      <Port_Range_From>6881</Port_Range_From>
      <Port_Range_To>6889</Port_Range_To>
    </Port_Range>
    <UPnP_Port_Forward>true</UPnP_Port_Forward>
    <Protocol_Encryption>FALSE</Protocol_Encryption>
    <Download_Type>2</Download_Type>
    <Schedule>
      <S1>1</S1>
      <S2>0</S2>
      <S1_Start_Hour>1</S1_Start_Hour>
      <S1_Start_Min>30</S1_Start_Min>
      <S1_End_Hour>7</S1_End_Hour>
      <S1_End_Min>45</S1_End_Min>
      <S2_Start_Hour>22</S2_Start_Hour>
      <S2_Start_Min>0</S2_Start_Min>
      <S2_End_Hour>23</S2_End_Hour>
      <S2_End_Min>59</S2_End_Min>
    </Schedule>
    <Task_Max_Count>100</Task_Max_Count>
  </Configuration>
</Gathermill>
)";

// The expected dump of V1Setting after ParseV1 reads kV1Reply.
const char kV1Golden[] = "size 96\n"
                         "0000: 01 00 00 00 03 00 00 00 0c 00 00 00 02 00 00 00\n"
                         "0010: 04 00 00 00 06 00 00 00 01 00 00 00 00 02 00 00\n"
                         "0020: 40 00 00 00 18 00 00 00 e1 1a 00 00 e9 1a 00 00\n"
                         "0030: 01 00 00 00 02 00 00 00 01 00 00 00 01 00 00 00\n"
                         "0040: 1e 00 00 00 07 00 00 00 2d 00 00 00 16 00 00 00\n"
                         "0050: 00 00 00 00 17 00 00 00 3b 00 00 00 64 00 00 00\n";

// Texts: "Dl", U+00DC, "T", U+1F600 (a surrogate pair), "H", "M".
const char kV2Reply[] = R"(<Gathermill>
 <Version>2.0</Version>
 <Result>success</Result>
 <Errcode>0</Errcode>
 <Errmsg/>
 <Configuration>
  <Global>
   <Enabled>TRUE</Enabled>
   <Schedule>
    <Type>2</Type>
    <S1>true</S1>
    <S2>1</S2>
    <S1_Start_Hour>0</S1_Start_Hour>
    <S1_Start_Min>15</S1_Start_Min>
    <S1_End_Hour>6</S1_End_Hour>
    <S1_End_Min>0</S1_End_Min>
    <S2_Start_Hour>20</S2_Start_Hour>
    <S2_Start_Min>30</S2_Start_Min>
    <S2_End_Hour>23</S2_End_Hour>
    <S2_End_Min>59</S2_End_Min>
   </Schedule>
  </Global>
  <BT>
   <DHT>TRUE</DHT>
   <DHT_Port>6882</DHT_Port>
   <Port_Range><Port_Range_From>6881</Port_Range_From><Port_Range_To>6999</Port_Range_To></Port_Range>
   <Protocol_Encryption>1</Protocol_Encryption>
   <Task_Max_Count>5</Task_Max_Count>
   <Max_Download_Rate>0</Max_Download_Rate>
   <Max_Upload_Rate>100</Max_Upload_Rate>
   <Desired_Ratio>1.50</Desired_Ratio>
   <Max_Connections>200</Max_Connections>
   <Torrent_Max_Connections>50</Torrent_Max_Connections>
   <Torrent_Max_Uploads>4</Torrent_Max_Uploads>
   <UPnP_Port_Forward>1</UPnP_Port_Forward>
   <Download_Folder>Dl</Download_Folder>
   <Move_Completed_Task>TRUE</Move_Completed_Task>
   <Move_Completed_Task_Folder>)"
                        "\xC3\x9C"
                        R"(</Move_Completed_Task_Folder>
   <Store_Torrent_Files>1</Store_Torrent_Files>
   <Store_Torrent_Files_Folder>T</Store_Torrent_Files_Folder>
   <Auto_Load_Torrent>true</Auto_Load_Torrent>
   <Auto_Load_Torrent_Folder>&#x1F600;</Auto_Load_Torrent_Folder>
   <Torrent_Upload_Rate>20</Torrent_Upload_Rate>
   <Max_Runing_Limit>10</Max_Runing_Limit>
  </BT>
  <HTTP_FTP>
   <Task_Max_Count>3</Task_Max_Count>
   <Max_Download_Rate>256</Max_Download_Rate>
   <Download_Folder>H</Download_Folder>
   <Move_Completed_Task>1</Move_Completed_Task>
   <Move_Completed_Task_Folder>M</Move_Completed_Task_Folder>
   <Max_Runing_Limit>8</Max_Runing_Limit>
  </HTTP_FTP>
 </Configuration>
</Gathermill>
)";

// The expected dump of V2Global after Parse reads kV2Reply.
const char kGlobalGolden[] = "size 44\n"
                             "0000: 01 00 00 00 02 00 00 00 01 01 00 00 00 00 00 00\n"
                             "0010: 0f 00 00 00 06 00 00 00 00 00 00 00 14 00 00 00\n"
                             "0020: 1e 00 00 00 17 00 00 00 3b 00 00 00\n";

// The expected dump of V2BT for kV2Reply, including its UTF-16 folder fields.
const char kBTGolden[] = "size 2120\n"
                         "0000: 01 00 00 00 e2 1a 00 00 e1 1a 00 00 57 1b 00 00\n"
                         "0010: 01 00 00 00 05 00 00 00 00 00 00 00 64 00 00 00\n"
                         "0020: 00 00 c0 3f c8 00 00 00 32 00 00 00 04 00 00 00\n"
                         "0030: 01 00 00 00 44 00 6c 00 00 00 00 00 00 00 00 00\n"
                         "0230: 00 00 00 00 01 00 dc 00 00 00 00 00 00 00 00 00\n"
                         "0430: 00 00 00 00 00 00 01 00 54 00 00 00 00 00 00 00\n"
                         "0630: 00 00 00 00 00 00 00 00 01 00 3d d8 00 de 00 00\n"
                         "0830: 00 00 00 00 00 00 00 00 00 00 00 00 14 00 00 00\n"
                         "0840: 0a 00 00 00 00 00 00 00\n";

// The expected dump of V2Http for kV2Reply.
const char kHttpGolden[] = "size 1048\n"
                           "0000: 03 00 00 00 00 01 00 00 48 00 00 00 00 00 00 00\n"
                           "0200: 00 00 00 00 00 00 00 00 01 00 4d 00 00 00 00 00\n"
                           "0400: 00 00 00 00 00 00 00 00 00 00 00 00 08 00 00 00\n";

TEST(ConfigurationXmlTest, FreshObject)
{
    // A default-constructed object has not parsed anything; V1Setting is the one block the
    // constructor does not leave all zero.
    const ConfigurationXml c;
    EXPECT_EQ(Dump(c.V1Setting),
              "size 96\n0050: 00 00 00 00 00 00 00 00 00 00 00 00 ff ff ff ff\n");
    EXPECT_TRUE(IsZero(c.V3Global) && IsZero(c.V2Global) && IsZero(c.V2BT) && IsZero(c.V2Http) &&
                IsZero(c.V3Ftp) && IsZero(c.V3Rss) && IsZero(c.V3Addon));
    EXPECT_EQ(c.Result, 0);
}

TEST(ConfigurationXmlTest, GenerationOneBlock)
{
    ConfigurationXml reply;
    // ParseV1 returns 1 for a readable reply, while Result separately records the success head as
    // 1.
    ASSERT_EQ(reply.ParseV1(kV1Reply), 1);
    EXPECT_EQ(reply.Result, 1);
    EXPECT_EQ(Dump(reply.V1Setting), kV1Golden);
    // ParseV1 fills only the generation 1 block; the 2.0 blocks stay zero.
    EXPECT_TRUE(IsZero(reply.V2Global) && IsZero(reply.V2BT) && IsZero(reply.V2Http));

    ConfigurationXml node;
    // TakeV1Block copies the parsed block into another object byte for byte.
    node.TakeV1Block(reply);
    EXPECT_EQ(Dump(node.V1Setting), kV1Golden);
}

TEST(ConfigurationXmlTest, GenerationOneMissingParts)
{
    // No task limit, no port range, no schedule: those fields keep the constructor's values.
    ConfigurationXml reply;
    ASSERT_EQ(reply.ParseV1("<Gathermill><Result>success</Result><Configuration>"
                            "<Enable>true</Enable><Max_Running>2</Max_Running>"
                            "</Configuration></Gathermill>"),
              1);
    EXPECT_EQ(Dump(reply.V1Setting), "size 96\n"
                                     "0000: 01 00 00 00 02 00 00 00 00 00 00 00 00 00 00 00\n"
                                     "0050: 00 00 00 00 00 00 00 00 00 00 00 00 ff ff ff ff\n");

    // A failed head: the configuration that follows is not read.
    ConfigurationXml failed;
    // The reply is still readable, so ParseV1 returns 1; only Result says the head failed.
    ASSERT_EQ(failed.ParseV1("<Gathermill><Version>1.0</Version><Result>failure</Result>"
                             "<Errcode>907</Errcode><Errmsg>off</Errmsg>"
                             "<Configuration><Max_Running>2</Max_Running></Configuration>"
                             "</Gathermill>"),
              1);
    EXPECT_EQ(failed.Result, -1);
    EXPECT_EQ(failed.Errcode, 907);
    EXPECT_EQ(failed.ErrmsgText(), "off");
    EXPECT_EQ(failed.Version, 0.0f); // this form has no version
    // The Configuration after a failed head is skipped, so Max_Running keeps its zero.
    EXPECT_EQ(failed.V1Setting.Max_Running, 0);
    int32_t errcode = 0;
    // With false as the third argument, Errcode 907 maps to OPERATION_FAILED, and 907 is written
    // through the pointer.
    EXPECT_EQ(VkXmlParserBase::HeadNodeResult(failed.Result, failed.Errcode, false, &errcode),
              NODE_RESULT_OPERATION_FAILED);
    EXPECT_EQ(errcode, 907);

    // With no Gathermill root, the reply is unreadable and ParseV1 returns -1.
    EXPECT_EQ(ConfigurationXml().ParseV1("<Configuration/>"), -1);
}

TEST(ConfigurationXmlTest, GenerationTwoBlocks)
{
    ConfigurationXml reply;
    ASSERT_EQ(reply.Parse(kV2Reply), 1);
    EXPECT_EQ(reply.Result, 1);
    EXPECT_EQ(reply.Version, 2.0f);
    EXPECT_EQ(Dump(reply.V2Global), kGlobalGolden);
    EXPECT_EQ(Dump(reply.V2BT), kBTGolden);
    EXPECT_EQ(Dump(reply.V2Http), kHttpGolden);
    // Parse leaves V1Setting exactly as a fresh object has it.
    EXPECT_EQ(Dump(reply.V1Setting), Dump(ConfigurationXml().V1Setting));

    ConfigurationXml node;
    // Setting a 3.0 field shows that TakeV2Blocks copies only the 2.0 blocks.
    node.V3Rss.rssEnable = 1; // the generation 3.0 blocks are not the 2.0 query's
    node.TakeV2Blocks(reply);
    EXPECT_EQ(Dump(node.V2Global), kGlobalGolden);
    EXPECT_EQ(Dump(node.V2BT), kBTGolden);
    EXPECT_EQ(Dump(node.V2Http), kHttpGolden);
    EXPECT_EQ(node.V3Rss.rssEnable, 1);
    // The accessors turn the UTF-16 folder fields back into strings.
    EXPECT_EQ(node.V2BTDownloadFolder(), "Dl");
    EXPECT_EQ(node.V2HttpDownloadFolder(), "H");
}

TEST(ConfigurationXmlTest, GenerationTwoSections)
{
    // Only "Global": a node that copies the reply loses its old BT and HTTP_FTP values.
    ConfigurationXml node;
    // The node first holds full blocks, so the copy below shows them being replaced.
    ASSERT_EQ(node.Parse(kV2Reply), 1);
    ConfigurationXml onlyGlobal;
    ASSERT_EQ(onlyGlobal.Parse("<Gathermill><Result>success</Result><Configuration><Global>"
                               "<Schedule><Type>1</Type></Schedule></Global></Configuration>"
                               "</Gathermill>"),
              1);
    ASSERT_EQ(onlyGlobal.Result, 1);
    // TakeV2Blocks copies all three 2.0 blocks, including the zeroed BT and HTTP_FTP of a reply
    // that had neither.
    node.TakeV2Blocks(onlyGlobal);
    EXPECT_EQ(node.V2Global.Type, 1);
    EXPECT_TRUE(IsZero(node.V2BT) && IsZero(node.V2Http));
    EXPECT_EQ(node.V2BTDownloadFolder(), "");

    // UPnP_Port_Forward is a number in the BT section, so "TRUE" reads as 0; a section of
    // another name is skipped and the walk goes on.
    ConfigurationXml mixed;
    ASSERT_EQ(mixed.Parse("<Gathermill><Result>success</Result><Configuration>"
                          "<Global><Schedule/></Global><Extra><DHT>1</DHT></Extra>"
                          "<BT><DHT>1</DHT><Port_Range/><UPnP_Port_Forward>TRUE</UPnP_Port_Forward>"
                          "</BT></Configuration></Gathermill>"),
              1);
    EXPECT_EQ(mixed.Result, 1);
    EXPECT_EQ(mixed.V2BT.DHT, 1);
    EXPECT_EQ(mixed.V2BT.UPnP_Port_Forward, 0);

    // A section without its required child fails the head but keeps what was read before.
    ConfigurationXml noSchedule;
    // Global lacks Schedule, so the head fails there: Enabled, read before, is kept, and the BT
    // section after it is never read.
    ASSERT_EQ(noSchedule.Parse("<Gathermill><Result>success</Result><Configuration>"
                               "<Global><Enabled>1</Enabled></Global>"
                               "<BT><DHT>1</DHT><Port_Range/></BT></Configuration></Gathermill>"),
              1);
    EXPECT_EQ(noSchedule.Result, -1);
    EXPECT_EQ(noSchedule.V2Global.Enabled, 1);
    EXPECT_EQ(noSchedule.V2BT.DHT, 0);
    // Preset to 5 so the check shows HeadNodeResult writes it; the expected 0 comes from a reply
    // with no Errcode element.
    int32_t errcode = 5;
    EXPECT_EQ(
        VkXmlParserBase::HeadNodeResult(noSchedule.Result, noSchedule.Errcode, true, &errcode),
        NODE_RESULT_OPERATION_FAILED);
    EXPECT_EQ(errcode, 0);

    ConfigurationXml noPorts;
    // BT lacks Port_Range: DHT, read before the failure, is kept, while Max_Connections and the
    // whole HTTP_FTP section stay zero.
    ASSERT_EQ(noPorts.Parse("<Gathermill><Result>success</Result><Configuration>"
                            "<BT><DHT>1</DHT><Max_Connections>9</Max_Connections></BT>"
                            "<HTTP_FTP><Task_Max_Count>3</Task_Max_Count></HTTP_FTP>"
                            "</Configuration></Gathermill>"),
              1);
    EXPECT_EQ(noPorts.Result, -1);
    EXPECT_EQ(noPorts.V2BT.DHT, 1);
    EXPECT_EQ(noPorts.V2BT.Max_Connections, 0);
    EXPECT_EQ(noPorts.V2Http.Task_Max_Count, 0);

    ConfigurationXml refused;
    // A failure head stops all reading, and with true as the third argument, Errcode 903 maps to
    // AUTH_FAILED.
    ASSERT_EQ(refused.Parse("<Gathermill><Result>failure</Result><Errcode>903</Errcode>"
                            "<Configuration><BT><DHT>1</DHT><Port_Range/></BT></Configuration>"
                            "</Gathermill>"),
              1);
    EXPECT_EQ(refused.V2BT.DHT, 0);
    EXPECT_EQ(VkXmlParserBase::HeadNodeResult(refused.Result, refused.Errcode, true, &errcode),
              NODE_RESULT_AUTH_FAILED);
}

TEST(ConfigurationXmlTest, LongFolderIsCutOnACharacter)
{
    // At 300 characters the name overruns the field; the check below shows 255 units kept and unit
    // 255 holding the terminator.
    const std::string longName(300, 'a');
    ConfigurationXml c;
    // 254 'b' are followed by a character outside the Basic Multilingual Plane, which takes two
    // UTF-16 units.
    ASSERT_EQ(c.Parse(("<Gathermill><Result>success</Result><Configuration><HTTP_FTP>"
                       "<Download_Folder>" +
                       longName +
                       "</Download_Folder>"
                       "<Move_Completed_Task_Folder>" +
                       std::string(254, 'b') +
                       "&#x1F600;</Move_Completed_Task_Folder>"
                       "</HTTP_FTP></Configuration></Gathermill>")
                          .c_str()),
              1);
    EXPECT_EQ(c.V2HttpDownloadFolder(), wxString(255, 'a'));
    EXPECT_EQ(c.V2Http.Download_Folder[255], 0);
    // The pair would need units 254 and 255, leaving no room for the terminator.
    EXPECT_EQ(c.V2Http.Move_Completed_Task_Folder[253], u'b');
    // The pair is dropped whole, so unit 254 holds the terminator rather than half of the pair.
    EXPECT_EQ(c.V2Http.Move_Completed_Task_Folder[254], 0);
    EXPECT_EQ(c.V2Http.Max_Runing_Limit, 0); // nothing spilled past the field
}

} // namespace
