#!/usr/bin/env python3
"""Writes g2p/chinese/numbers/number_keywords.{h,cpp}: the keyword tables of the Chinese
number tagging as GBK byte strings (octal escapes), each entry with its text in a comment.

Run from the repository root: python3 tools/g2p_tables/make_number_keywords.py
"""
import sys

TABLES = [
    ("_g_pszYearKeyWord", "年 届"),
    ("_g_pszTelYearPrevWord", "公元 公历 从 日期 时间 在 于"),
    ("_g_pszDigYearPrevWord", "经过 前 后 花 进行 为期 干 公元"),
    ("_g_pszDigYearNextWord", "间 来 多 前 年代"),
    ("_g_pszDateKeyWord", "日期 时间 时刻 天 日 前夕"),
    ("_g_pszSpecialDateWord", "事变 运动 事件 事故 黄金周"),
    ("_g_pszSpecialDate", "5.12 5.4 3.15 11.15 4.17 38 315 3.11 3.23"),
    ("_g_pszPhoneKeyWord", "热线 电话 手机 呼机 BP Bp BB 传真 分机 FAX Fax Call call Tel tel 播叫 拨号 拨叫 拨 号码 呼 "
                           "发送人是 发件人是 传呼 预订服务 投诉中心 区号 客服中心 转"),
    ("_g_pszSpecialPhone", "110 86 119 120 122 160 168 163 169 263 268 747 787 95512 10010 10086 12320 999 911 131 "
                           "360 4399 0081 264 12315 95533"),
    ("_g_pszSerialNumPrevWord", "邮编 编码 学号 证号 地址 编号 代码 代号 上证 深证 指数 车次 车号 车牌号 乘 坐 数网通 空客 "
                                "波音 播 配号 商号 顺序号 流水号 卡号 货号 型号 国航 证券 总号 合同号 期号 摘要码 机型"),
    ("_g_pszSerialNumNextWord", "号 特快 次车 列车 汽车 火车 次列车 房间 室 分室 教室 路 道 国道 部队 中学 医院 新款 信箱 "
                                "事件 指数 项目 计划 事故 航班 工程 工厂 大杠"),
    ("_g_pszAddressNumPreWord", "路 大道 栋 楼 村 层 单元 街 厦 弄 院"),
    ("_g_pszCarName", "奥迪 宝马 标志 奔驰 本田 比亚迪 标致 别克 长安 长城 大众 丰田 福特 江淮 铃木 马自达 奇瑞 起亚 日产 "
                      "斯柯达 沃尔沃 现代 雪佛兰 雪铁龙 帝豪 波音 荣威"),
    ("_g_pszTeamName", "广东 新疆 广厦 江苏 上海 辽宁 福建 山东 八一 浙江 东莞 吉林 青岛 天津 北京 山西 陕西 队 半区 决赛"),
    ("_g_pszBusWordFor", "路 到 线"),
    ("_g_pszBusWordBack", "换乘 坐 运通"),
    ("_g_pszSportsLineUpWord", "阵型 阵容"),
    ("_g_pszSportsScoreWord", "赢 败 比分 比赛 胜 拿下 直落 逼平 战平 领先 落后 负于 开局"),
    ("_g_pszSportsSeasonWord", "赛季 联赛"),
    ("_g_pszVersionKeyWord", "版 版本"),
    ("_g_pszWeatherWord", "气温 温度 ℃"),
    ("_g_pszPrice", "折 比例 比 计划 级 款"),
    ("_g_pszQuantityPrevWord", "计 额 花 费 生产 销售 经过 买 价 数为 东经 北纬 西经 南纬 字数"),
    ("_g_pszSpecialUnit2", "kW rpm Nm N.m Mbps 回补 西双版纳 像素 ℃ 分辨率 天涯海角 月初 方 学生 成人 转 日本 日元 送货"),
    ("_g_pszSpecialUnit", "‰ %"),
    ("_g_pszSpecailUnitMeaning", "千分之 百分之"),
    ("_g_pszMoneySymbol", "$ RMB ￥ ＄ US$ US ￡ HKD EUR"),
    ("_g_pszMoneySymbolMeaning", "美元 人民币 元 美圆 美圆 美圆 英镑 港元 欧元"),
    ("_g_pszOperator", "加上 加 减 减去 乘以 除以 等于"),
    ("_g_pszEr2LiangPreKeyWords", "千分之 百分之 第 图 表"),
    ("_g_pszEr2LiangNextKeyWords", "号 日 代"),
    ("_g_pszQuantityWordExceptTwo", "月 时 分 号 级 里 两 秒 日 强 ” ） 本 | 点"),
    ("_g_pszProvince", "北京 杭州 天津 合肥 上海 福州@ 重庆 南昌 香港 济南 澳门 郑州 呼和浩特 武汉 乌鲁木齐 长沙 银川 广州 拉萨 "
                       "海口 南宁 成都 石家庄 贵阳 太原 昆明 沈阳 西安 长春 兰州 哈尔滨 西宁 南京 唐山 大同 包头市 秦皇岛 "
                       "阳泉 乌海 邯郸 长治 赤峰 邢台 晋城 呼伦贝尔 保定 朔州 通辽 张家口 忻州 乌兰察布 承德 吕梁 鄂尔多斯 "
                       "沧州 晋中 巴彦淖尔 廊坊 临汾 衡水 运城"),
    # 千瓦 (kilowatt): the older table had 干瓦 here, a typing slip.
    ("_g_pszQuantityNextWord",
     "平方米 安培 分钟 公尺 公分 公斤 吨 公里 公顷 公升 海里 毫克 毫米 毫升 欧姆 英寸 千赫 牛顿 丝米 立方 秒钟 微米 微秒 会儿 "
     "架次 加仑 厘米 马力 千瓦 人次 平方 平米 强 票 字 余 例 多 倍 美元 人 千 兆 里 哩 年 月 时 世纪 年代 亿 万 ” ） 把 磅 杯 "
     "本 笔 遍 步 册 层 尺 串 次 寸 打 代 袋 道 滴 点 栋 度 堆 队 对 车 吨 顿 发 番 分 份 封 伏 幅 个 根 股 挂 号 户 回 级 集 "
     "辑 剂 家 架 间 件 角 节 届 斤 局 句 具 卷 卡 开 棵 颗 克 刻 口 块 筐 捆 类 里 粒 两 辆 列 轮 码 枚 门 米 面 秒 名 亩 幕 "
     "排 盘 批 匹 片 篇 瓶 起 顷 圈 拳 群 日 身 升 声 首 双 艘 岁 所 台 摊 坛 趟 套 天 条 挺 头 团 瓦 碗 位 窝 下 线 箱 项 些 "
     "行 样 页 夜 元 圆 匝 盏 张 丈 阵 支 枝 只 种 周 组 尊 座 核 英镑 法郎 株 小时 站 单位 毫西弗 部 扎 包 毛 桌 桶 蒲式耳 "
     "公元 公元前"),
]

UNITS = [
    ("m2", "平方米"), ("mw", "毫瓦"), ("cm", "厘米"), ("mm", "毫米"), ("kg", "千克"), ("元/g", "元每克"), ("rpm", "转"),
    ("N.m", "牛米"), ("s", "秒"), ("mol", "摩尔"), ("rad", "弧度"), ("Hz", "赫兹"), ("N", "牛顿"), ("Pa", "帕"),
    ("W", "瓦"), ("V", "伏"), ("T", "吨"), ("m", "米"), ("nm", "纳米"), ("μs", "微秒"), ("Ω", "欧姆"), ("km", "公里"),
    ("＇", "<py=fen1>分</py>"), ("″", "秒"), ("g", "克"), ("hm2", "公顷"), ("Km", "公里"), ("$", "美元"), ("￥", "元"),
    ("Wb", "韦<py=bo2>伯</py>"), ("J", "焦耳"), ("h", "小时"), ("℃", "摄氏度"), ("r/min", "<py=zhuan4>转</py>\t每分"),
    ("n mile", "海里"), ("t", "吨"), ("l", "升"), ("°C", "摄氏度"), ("KW", "千瓦"), ("kW", "千瓦"), ("kw", "千瓦"),
    ("KG", "公斤"), ("KV", "千伏"), ("KHz", "千赫"), ("L", "升"), ("ml", "毫升"), ("dB", "分贝"),
    ("min", "<py=fen1>分</py>"), ("mins", "<py=fen1>分</py>"), ("h", "时"), ("M", "兆"), ("MB", "兆字节"),
    ("Mb", "兆位"), ("MHz", "兆赫兹"), ("dm", "分米"), ("Byte", "字节"), ("B", "字节"), ("bit", "位"),
    ("MByte", "兆字节"), ("G", "迹"), ("°", "度"), ("μg", "微克"), ("㎡", "平方米"), ("℉", "华氏度"), ("mg", "毫克"),
    ("KPa", "千帕"), ("Hz", "赫兹"), ("GHz", "迹赫兹"), ("w", "瓦"), ("m/s", "米每秒"), ("km/h", "公里每小时"),
    ("KM/h", "公里每小时"), ("Km/h", "公里每小时"), ("mile/h", "英里每小时"), ("ft/s", "英尺每秒"), ("l/s", "升每秒"),
    ("m3/s", "立方米每秒"),
]


def c_string(text):
    out = []
    for b in text.encode("gbk"):
        if b >= 0x80 or b < 0x20:
            out.append("\\%03o" % b)
        elif chr(b) in '"\\':
            out.append("\\" + chr(b))
        else:
            out.append(chr(b))
    return '"' + "".join(out) + '"'


def table(name, entries, out):
    out.append("const char* const %s[%d] = {" % (name, len(entries)))
    for e in entries:
        out.append("    %s,  // %s" % (c_string(e), e.replace("\t", "\\t")))
    out.append("};")


def main():
    out = ["// Written by tools/g2p_tables/make_number_keywords.py; edit the script, not this file.",
           '#include "g2p/chinese/numbers/number_keywords.h"', ""]
    for name, words in TABLES:
        entries = [w.replace("@", " ") for w in words.split()]
        table(name, entries, out)
    table("_g_pszMeasureUnit", [u for u, _ in UNITS], out)
    table("_g_pszMeasureUnitMeaning", [m for _, m in UNITS], out)
    names = [(n, len(w.split())) for n, w in TABLES] + [("_g_pszMeasureUnit", len(UNITS)),
                                                         ("_g_pszMeasureUnitMeaning", len(UNITS))]
    head = ["#pragma once", "",
            "// Keyword tables of the Chinese number tagging, GBK. Matching is by bytes in table",
            "// order, and rules test for particular entries, so the order is part of the data.",
            "// Written by tools/g2p_tables/make_number_keywords.py; edit the script, not this file.", ""]
    for n, c in names:
        head.append("constexpr int %sCount = %d;" % (n, c))
    head.append("")
    for n, c in names:
        head.append("extern const char* const %s[%d];" % (n, c))
    folder = sys.argv[1] if len(sys.argv) > 1 else "g2p/chinese/numbers"
    with open(folder + "/number_keywords.cpp", "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")
    with open(folder + "/number_keywords.h", "w", encoding="utf-8") as f:
        f.write("\n".join(head) + "\n")
    for name, words in TABLES:
        print(name, len(words.split()))
    print("units", len(UNITS))


main()
