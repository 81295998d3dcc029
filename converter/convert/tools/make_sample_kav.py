#!/usr/bin/env python3
"""Makes the project's sample KAV note: three A4 pages with styled main text, a
bullet, pictures in two formats (PNG and BMP), a linked map picture, a video, a
picture container, plain, framed and read-only text boxes, a VML shape with text,
a page background and a master-page background, tags on two pages, a voice memo,
the favourite flag, handwriting (a stroke file), a foreground sticker stored as a
zdib picture and two vector shapes (an oval and a line with an arrow head).

usage: make_sample_kav.py OUT.kav [--password PASSWORD] [--favorite 0|1]

Without a password the archive is written with Python's zipfile; with one, the
parts are written to a scratch folder and zipped with Info-ZIP's zip -P (the
traditional encryption of locked legacy notes).
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

NS = ('xmlns:vd="urn:vardo" xmlns:v="urn:schemas-microsoft-com:vml" '
      'xmlns:r="urn:relationships"')


def png(width, height, rgba):
    """An RGBA PNG of one colour."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))
    row = b'\x00' + bytes(rgba) * width
    raw = row * height
    return (b'\x89PNG\r\n\x1a\n' +
            chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


def bmp(width, height, rgb):
    """A 24-bit bottom-up BMP of a two-colour checker."""
    stride = (width * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(height):
        row = bytearray()
        for x in range(width):
            r, g, b = rgb if (x // 4 + y // 4) % 2 == 0 else (255, 255, 255)
            row += bytes((b, g, r))
        row += b'\x00' * (stride - len(row))
        pixels += row
    header = struct.pack('<2sIHHI', b'BM', 54 + len(pixels), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + bytes(pixels)


def zdib(width, height, rgba, box):
    """A zdib picture: a zlib stream of a 40-byte header (width and height at
    bytes 4 and 8) and width x height RGBA pixels, transparent outside box
    (left, top, right, bottom, inclusive)."""
    header = struct.pack('<Iii', 40, width, height) + b'\x00' * 28
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            inside = box[0] <= x <= box[2] and box[1] <= y <= box[3]
            pixels += bytes(rgba) if inside else b'\x00\x00\x00\x00'
    return zlib.compress(header + bytes(pixels))


def run(style, text):
    return '<vd:r vd:rStyle="%d"><vd:t>%s</vd:t></vd:r>' % (style, text)


PARAEND = '<vd:r vd:rStyle="0"><vd:paraend/></vd:r>'


def shape(kind, style, inner='', **attrs):
    extra = ''.join(' %s="%s"' % (k.replace('_', ':', 1) if k.startswith('r_') else k, v)
                    for k, v in attrs.items())
    return '<v:%s style="%s"%s>%s</v:%s>' % (kind, style, extra, inner, kind)


def obj(vtype, inner, insert=0, link=0, video=0):
    return ('<vd:VardoObj vd:type="%d" vd:insertimagetype="%d" vd:hyperlink="%d" '
            'vd:videoID="%d">%s</vd:VardoObj>' % (vtype, insert, link, video, inner))


def box_style(left, top, width, height, extra=''):
    return ('position:absolute;margin-left:%dpt;margin-top:%dpt;width:%dpt;height:%dpt;%s'
            % (left, top, width, height, extra))


def page_xml(body, objects, lines, master=0, tags=None, voice=None, strokes=None, video=None):
    parts = ['<vd:page>',
             '<vd:pagePr vd:masterPgFlag="%d" vd:masterPgNum="1"/>' % (1 if master else 0),
             '<vd:pgSz vd:w="11906" vd:h="16838"/>',
             '<vd:pgMar vd:top="1440" vd:right="1080" vd:bottom="1440" vd:left="1080"/>']
    if tags:
        parts.append('<vd:vardoTag vd:num="%d" vd:val="%s"/>' % (len(tags), ','.join(tags)))
    if voice:
        parts.append('<vd:vardoRecord r:id="%s"/>' % voice)
    if strokes:
        parts.append('<vd:DrawHistory r:id="%s"/>' % strokes)
    if video:
        parts.append('<vd:Video vd:val="%s"/>' % video)
    parts.extend(objects)
    parts.append('</vd:page>')
    parts.extend(lines)
    body.append(''.join(parts))


def note_parts(favorite):
    """The parts of the sample as (entry name, bytes), folders first."""
    body = []
    # Relationships of the main part, by position: rId1 PNG picture, rId2 BMP
    # picture, rId3 map picture, rId4 video thumbnail, rId5 container picture,
    # rId6 page background, rId7 stroke file, rId8 page voice memo, rId9
    # foreground sticker.
    rels = ['media/image1.png', 'media/image2.bmp', 'media/map1.png', 'media/video1.png',
            'media/image3.bmp', 'media/background1.png', 'drawingdata1', 'media/memo_page.amr',
            'media/sticker1.zdib']

    # Page 1: main text in three styles and a bullet line; a PNG picture with a
    # border, a BMP picture, a plain text box, a framed text-box object, a
    # read-only guide text; background from the master page; two tags;
    # handwriting and a foreground sticker.
    text_box_lines = ('<vd:l>' + run(2, 'Plain box') + PARAEND + '</vd:l>'
                      '<vd:l>' + run(0, 'second line') + PARAEND + '</vd:l>')
    page_xml(body, [
        obj(1, shape('shape', box_style(40, 60, 200, 150, 'rotation:0;'),
                     '<v:stroke linestyle="simple"/><v:imagedata r:id="rId1"/>',
                     id='_x0000_s1025', type='#_x0000_t75', strokeweight='30',
                     strokecolor='#00f')),
        obj(0, shape('shape', box_style(260, 60, 120, 90),
                     '<v:imagedata r:id="rId2"/>', id='_x0000_s1026', type='#_x0000_t75')),
        obj(0, shape('shape', box_style(40, 240, 220, 60),
                     '<v:textbox style="v-text-anchor:middle" inset="72,36,72,36">' +
                     text_box_lines + '</v:textbox>',
                     id='_x0000_s1027', type='#_x0000_t202', stroked='f', filled='f')),
        obj(9, shape('shape', box_style(280, 240, 200, 80, 'rotation:15;'),
                     '<v:textbox>' '<vd:l>' + run(1, 'Framed &amp; filled') + PARAEND +
                     '</vd:l></v:textbox>',
                     id='_x0000_s1028', type='#_x0000_t202', fillcolor='#ffff99',
                     strokecolor='#336699', strokeweight='20')),
        obj(12, shape('shape', box_style(40, 330, 300, 40),
                      '<v:textbox><vd:l>' + run(2, 'Write the title here') + PARAEND +
                      '</vd:l></v:textbox>', id='_x0000_s1029', type='#_x0000_t202')),
        obj(0, shape('shape', box_style(360, 400, 120, 90), '<v:imagedata r:id="rId9"/>',
                     id='_x0000_s1030', type='#_x0000_t75'), insert=2),
    ], [
        '<vd:l>' + run(0, 'Trip notes: ') + run(1, 'Seoul') + run(0, ' in ') +
        run(2, 'spring') + PARAEND + '</vd:l>',
        '<vd:l><vd:r vd:rStyle="0"><vd:bulletText>l</vd:bulletText></vd:r>' +
        run(0, ' pack the camera') + PARAEND + '</vd:l>',
    ], master=1, tags=['travel', 'family'], voice='rId8', strokes='rId7')

    # Page 2: a map picture, a video, a picture container, an oval with text, a
    # background picture of its own, a line with an arrow head; one tag.
    page_xml(body, [
        obj(0, shape('shape', box_style(40, 40, 160, 120), '<v:imagedata r:id="rId3"/>',
                     id='_x0000_s2001', type='#_x0000_t75'), link=1),
        obj(2, shape('shape', box_style(220, 40, 160, 120), '<v:imagedata r:id="rId4"/>',
                     id='_x0000_s2002', type='#_x0000_t75'), video=1),
        obj(3, shape('shape', box_style(40, 200, 150, 100), '<v:imagedata r:id="rId5"/>',
                     id='_x0000_s2003', type='#_x0000_t75')),
        obj(0, shape('oval', box_style(220, 200, 100, 100),
                     '<v:textbox><vd:l>' + run(1, 'Oval') + '</vd:l></v:textbox>',
                     id='_x0000_s2004', type='#_x0000_t3', strokecolor='black',
                     fillcolor='#f80')),
        obj(0, shape('shape', box_style(0, 0, 595, 842), '<v:imagedata r:id="rId6"/>',
                     id='_x0000_s2005', type='#_x0000_t75'), insert=1),
        obj(0, shape('shape', box_style(60, 340, 240, 60),
                     '<v:stroke endarrow="open"/>', id='_x0000_s2006', type='#_x0000_t32',
                     strokecolor='#c00000', strokeweight='40')),
    ], [
        '<vd:l>' + run(1, 'Places') + PARAEND + '</vd:l>',
        '<vd:l>' + run(0, 'City hall, 5 &lt; 6') + '</vd:l>',
    ], tags=['work'], video='video/clip.mp4')

    # Page 3: nothing but an empty main text.
    page_xml(body, [], [])

    vardo = ('<?xml version="1.0" encoding="UTF-8"?><vd:document %s><vd:body>%s'
             '</vd:body></vd:document>' % (NS, ''.join(body)))
    rel_xml = lambda targets: (
        '<?xml version="1.0" encoding="UTF-8"?><Relationships>' +
        ''.join('<Relationship Id="rId%d" Type="t" Target="%s"/>' % (i + 1, t)
                for i, t in enumerate(targets)) + '</Relationships>')
    master = ('<?xml version="1.0" encoding="UTF-8"?><vd:master %s><vd:page>'
              '<vd:pagePr vd:pgNum="1"/><vd:VardoObj vd:insertimagetype="1">'
              '<v:shape type="#_x0000_t75"><v:imagedata r:id="rId1"/></v:shape>'
              '</vd:VardoObj></vd:page></vd:master>' % NS)
    fonts = ('<?xml version="1.0" encoding="UTF-8"?><vd:fonts %s>'
             '<vd:font vd:name="Sans"/><vd:font vd:name="Serif"/><vd:font vd:name="Mono"/>'
             '</vd:fonts>' % NS)
    fields = ('<?xml version="1.0" encoding="UTF-8"?><vd:fields %s>'
              '<vd:field><vd:linkTarget vd:val="http://example.invalid/"/></vd:field>'
              '<vd:field><vd:linkTarget vd:val="geo:37.5665,126.9780"/></vd:field>'
              '</vd:fields>' % NS)
    settings = ('<?xml version="1.0" encoding="UTF-8"?><vd:settings %s>'
                '<vd:pageFavorite vd:val="%d"/><vd:TemplateInfo vd:val="0"/>'
                '<vd:Totalpages vd:val="3"/><vd:vardoRecord r:id="rId1"/>'
                '</vd:settings>' % (NS, favorite))
    styles = ('<?xml version="1.0" encoding="UTF-8"?><vd:styles %s>'
              '<vd:style><vd:pPr><vd:jc vd:val="left"/></vd:pPr>'
              '<vd:rPr><vd:rFonts vd:ascii="0"/><vd:sz vd:val="20"/></vd:rPr></vd:style>'
              '<vd:style><vd:rPr><vd:rFonts vd:ascii="1"/><vd:sz vd:val="28"/>'
              '<vd:color vd:val="C00000"/><vd:b/></vd:rPr></vd:style>'
              '<vd:style><vd:rPr><vd:rFonts vd:ascii="2"/><vd:sz vd:val="24"/>'
              '<vd:color vd:val="1F4E79"/><vd:i/><vd:u/></vd:rPr></vd:style>'
              '</vd:styles>' % NS)
    strokes = ('<?xml version="1.0" encoding="UTF-8"?><drawing>'
               '<stroke type="0" color="4278190080" alpha="255" width="3" meta_state="0">'
               '<event x="10" y="20" pressure="0.5" event_time="1000"/>'
               '<event x="30" y="40" pressure="0.6" event_time="1016"/></stroke>'
               '<stroke type="3" color="4278190335" alpha="128" width="12" meta_state="0">'
               '<event x="100" y="300" pressure="1" event_time="2000"/>'
               '<event x="180" y="310" pressure="1" event_time="2016"/>'
               '<event x="260" y="305" pressure="1" event_time="2032"/></stroke></drawing>')

    return [
        ('vardo/', b''),
        ('vardo/_rels/', b''),
        ('vardo/media/', b''),
        ('vardo/vardo.xml', vardo.encode()),
        ('vardo/_rels/vardo.xml.rels', rel_xml(rels).encode()),
        ('vardo/master.xml', master.encode()),
        ('vardo/_rels/master.xml.rels', rel_xml(['media/master1.png']).encode()),
        ('vardo/font.xml', fonts.encode()),
        ('vardo/field.xml', fields.encode()),
        ('vardo/settings.xml', settings.encode()),
        ('vardo/_rels/settings.xml.rels', rel_xml(['media/memo_0101.amr']).encode()),
        ('vardo/styles.xml', styles.encode()),
        ('vardo/numbering.xml',
         b'<?xml version="1.0"?><vd:numbering><vd:bulletOrgType vd:val="1"/></vd:numbering>'),
        ('vardo/drawingdata1', strokes.encode()),
        ('vardo/media/image1.png', png(64, 48, (30, 144, 255, 255))),
        ('vardo/media/image2.bmp', bmp(40, 30, (200, 30, 30))),
        ('vardo/media/map1.png', png(32, 24, (60, 179, 113, 255))),
        ('vardo/media/video1.png', png(32, 24, (20, 20, 20, 255))),
        ('vardo/media/image3.bmp', bmp(24, 16, (30, 30, 200))),
        ('vardo/media/background1.png', png(100, 140, (250, 245, 230, 255))),
        ('vardo/media/master1.png', png(100, 140, (235, 245, 255, 255))),
        ('vardo/media/memo_0101.amr', b'#!AMR\n' + bytes(range(256)) * 4),
        ('vardo/media/memo_page.amr', b'#!AMR\n' + bytes(64)),
        ('vardo/media/sticker1.zdib', zdib(48, 36, (255, 200, 0, 255), (6, 4, 41, 31))),
    ]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('out')
    parser.add_argument('--password')
    parser.add_argument('--favorite', type=int, default=1)
    parser.add_argument('--zip', default='zip', help='Info-ZIP zip, for --password')
    args = parser.parse_args()
    parts = note_parts(args.favorite)
    out = os.path.abspath(args.out)
    if os.path.exists(out):
        os.unlink(out)
    if args.password is None:
        with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
            for name, data in parts:
                z.writestr(zipfile.ZipInfo(name), data,
                           zipfile.ZIP_STORED if name.endswith('/') else zipfile.ZIP_DEFLATED)
        return 0
    scratch = tempfile.mkdtemp(prefix='sample-kav.')
    try:
        for name, data in parts:
            path = os.path.join(scratch, name)
            if name.endswith('/'):
                os.makedirs(path, exist_ok=True)
            else:
                with open(path, 'wb') as f:
                    f.write(data)
        subprocess.run([args.zip, '-q', '-X', '-r', '-P', args.password, out, 'vardo'],
                       cwd=scratch, check=True)
    finally:
        shutil.rmtree(scratch)
    return 0


if __name__ == '__main__':
    sys.exit(main())
