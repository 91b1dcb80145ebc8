// The stage's upper part: the chosen picture and the server's name.
export default function Hero({ server, bgUrl }) {
  return (
    <section className="hero">
      {bgUrl && <img className="hero-bg" src={bgUrl} alt="" draggable={false} />}
      <div className="hero-shade" />
      <div className="hero-copy">
        <h1>{server.name}</h1>
        <div className="hero-sub">{server.subtitle}</div>
      </div>
    </section>
  );
}
